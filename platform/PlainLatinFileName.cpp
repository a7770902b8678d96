/*
 * Drops the folders, transliterates the title alone, then lets the FAT policy fit title and
 * extension together: "a/é.mp3" gives "e.mp3".
 */
#include "NamePolicy.h"
#include "PathParts.h"
#include "PlainLatin.h"

namespace platform {

std::string PlainLatinFileName(std::string_view name)
{
    const size_t slash = name.rfind('/');
    const PathParts parts = PathParts::Split(name.substr(slash == std::string_view::npos ? 0 : slash + 1));
    const std::string title = PlainLatin(parts.fname);
    // Accept would return the bare extension for an empty title, so that case ends before it.
    return title.empty() ? title : NamePolicy::ForType("vfat").Accept(title, {}, parts.ext);
}

} // namespace platform
