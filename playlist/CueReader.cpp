/*
 * Takes one line of a sheet at a time and yields a file name at most once, since the names already
 * given stay in m_seen across calls.
 */
#include "CueReader.h"

#include "PlaylistEntry.h"
#include "platform/TextCompare.h"

bool CCueReader::ParseLine(std::string_view line, std::string& out)
{
    line = PlaylistEntry::TrimBlanks(line);
    if (!platform::StartsWithNoCase(line, "FILE") || line.size() < 5 || (line[4] != ' ' && line[4] != '\t')) {
        return false;
    }
    std::string_view rest = PlaylistEntry::TrimBlanks(line.substr(5));
    std::string_view name;
    if (rest.starts_with('"')) {
        const size_t close = rest.find('"', 1);
        if (close == std::string_view::npos) {
            return false;
        }
        name = rest.substr(1, close - 1);
        rest = rest.substr(close + 1);
    } else {
        // The last blank parts name from type, so FILE My Song.wav WAVE gives "My Song.wav"; a
        // lone word has no type and gives nothing.
        const size_t blank = rest.find_last_of(" \t");
        if (blank == std::string_view::npos) {
            return false;
        }
        name = PlaylistEntry::TrimBlanks(rest.substr(0, blank));
        rest = rest.substr(blank);
    }
    const std::string_view type = PlaylistEntry::TrimBlanks(rest);
    if (name.empty() || platform::EqualsNoCase(type, "BINARY") || platform::EqualsNoCase(type, "MOTOROLA")) {
        return false;
    }
    // Names compare byte for byte: a.wav and A.wav are two songs.
    if (!m_seen.emplace(name).second) {
        return false;
    }
    out.assign(name);
    return true;
}
