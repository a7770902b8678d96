#include "DevicePlaylist.h"

#include <algorithm>

#include "platform/NamePolicy.h"

namespace DevicePlaylist {

std::string NameFor(std::string_view title, const platform::NamePolicy& policy)
{
    return policy.Accept(title.empty() ? std::string_view("Playlist") : title, {}, ".m3u");
}

namespace {

// A name that a player would not read as a file in the playlist's folder: one that starts as a
// comment or directive ("#1 Crush.mp3"), with a blank (which readers trim), or whose first part
// holds a colon (an address, "file:...", or a drive, "C:/..."), or that starts with a byte order
// mark (readers take it off the start of a file, or read the whole file as UTF-16 for it). Such a
// line starts with "./".
bool NeedsItsFolder(std::string_view name)
{
    const std::string_view first = name.substr(0, name.find('/'));
    return name.starts_with('#') || name.starts_with(' ') || name.starts_with('\t') || name.starts_with("\xEF\xBB\xBF")
        || name.starts_with("\xFE\xFF") || name.starts_with("\xFF\xFE") || first.find(':') != std::string_view::npos;
}

} // namespace

std::string Text(const std::vector<std::string>& names, bool fat)
{
    std::string text;
    for (const std::string& name : names) {
        const size_t start = text.size();
        if (NeedsItsFolder(name)) {
            text.append("./");
        }
        text.append(name);
        if (fat) {
            std::replace(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '/', '\\');
        }
        text.append(fat ? "\r\n" : "\n");
    }
    return text;
}

} // namespace DevicePlaylist
