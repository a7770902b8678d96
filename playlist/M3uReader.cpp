#include "M3uReader.h"

#include <algorithm>

#include "platform/PathParts.h"
#include "platform/TextCompare.h"

bool CM3uReader::ParseLine(std::string_view line, std::string& out)
{
    using platform::IsSeparator;
    using platform::StartsWithNoCase;
    if (!m_bPathSplit) {
        const platform::PathParts playlist = platform::PathParts::Split(m_strPlaylistPath);
        m_szDrive = playlist.drive;
        m_szDir = playlist.dir;
        m_szFname = playlist.fname;
        m_szExt = playlist.ext;
        m_bPathSplit = true;
    }
    if (!line.empty() && line.front() == '#') {
        return false; // comments and directives
    }

    platform::PathParts::View parts = platform::PathParts::SplitView(line);
    // Only the folder part is tested, so "http://..." and "https://..." fall out with their scheme.
    if (StartsWithNoCase(parts.dir, "http")) {
        return false;
    }
    const bool networkPath = parts.dir.size() >= 2 && IsSeparator(parts.dir[0]) && IsSeparator(parts.dir[1]);
    if (parts.drive.empty() && !networkPath) {
        parts.drive = m_szDrive;
        if (parts.dir.empty()) {
            parts.dir = m_szDir;
        } else if (!IsSeparator(parts.dir.front())) {
            m_completedDir.assign(m_szDir).append(parts.dir);
            parts.dir = m_completedDir;
        }
        // A folder that starts with a separator is rooted: it stays as it is.
    }
    out.clear();
    platform::PathParts::AppendJoined(out, parts);
    std::replace(out.begin(), out.end(), '\\', platform::kNativeSeparator);
    return true;
}
