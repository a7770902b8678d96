/*
 * Finds the reader for a playlist's extension through one table that both functions walk:
 * ReaderFor calls the factory of the matching row, and Extensions copies out the extensions. A row
 * added to the table is therefore both read and listed.
 */
#include "PlaylistFormats.h"

#include "AsxReader.h"
#include "B4sReader.h"
#include "CueReader.h"
#include "M3uReader.h"
#include "PlsReader.h"
#include "WplReader.h"
#include "XspfReader.h"
#include "platform/TextCompare.h"

namespace PlaylistFormats {

namespace {

struct Format
{
    std::string_view extension;
    std::unique_ptr<CPlaylistReader> (*create)();
};

// Each instance is a plain function, so its address can stand in the constexpr table.
template <typename Reader>
std::unique_ptr<CPlaylistReader> Create()
{
    return std::make_unique<Reader>();
}

constexpr Format kFormats[] = {
    {".m3u", &Create<CM3uReader>},
    {".m3u8", &Create<CM3uReader>},
    {".pls", &Create<CPlsReader>},
    {".b4s", &Create<CB4sReader>},
    {".xspf", &Create<CXspfReader>},
    {".wpl", &Create<CWplReader>},
    {".zpl", &Create<CWplReader>},
    {".asx", &Create<CAsxReader>},
    {".wax", &Create<CAsxReader>},
    {".wvx", &Create<CAsxReader>},
    {".cue", &Create<CCueReader>},
};

} // namespace

std::unique_ptr<CPlaylistReader> ReaderFor(std::string_view extension)
{
    for (const Format& format : kFormats) {
        if (platform::EqualsNoCase(extension, format.extension)) {
            return format.create();
        }
    }
    return nullptr;
}

const std::vector<std::string_view>& Extensions()
{
    // Filled on the first call only, so the returned reference stays valid from call to call; the
    // views point at the literals in kFormats.
    static const std::vector<std::string_view> extensions = [] {
        std::vector<std::string_view> all;
        for (const Format& format : kFormats) {
            all.push_back(format.extension);
        }
        return all;
    }();
    return extensions;
}

} // namespace PlaylistFormats
