#include "M3uReader.h"

#include <cstring>

#include "platform/PathParts.h"
#include "platform/TextCompare.h"

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = platform::LowerAscii(c);
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// The local path of a "file://" address, its percent-escapes decoded: "file:///a%20b.mp3" and
// "file://localhost/a%20b.mp3" give "/a b.mp3", "file:///C:/x.mp3" gives "C:/x.mp3". False for an
// address of another host, which names no local file.
bool LocalPathOfFileUrl(std::string_view url, std::string& path)
{
    std::string_view rest = url.substr(7);
    if (platform::StartsWithNoCase(rest, "localhost/")) {
        rest.remove_prefix(9);
    }
    if (rest.empty() || rest.front() != '/') {
        return false;
    }
    if (rest.size() >= 3 && rest[2] == ':') {
        rest.remove_prefix(1); // a drive letter follows the slash in addresses written on Windows
    }
    path.clear();
    for (size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 && HexValue(rest[i + 2]) >= 0) {
            path += static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return true;
}

// Every backslash becomes the native separator; memchr skips the stretches without one quickly.
void ReplaceBackslashes(std::string& path)
{
    char* at = path.data();
    char* const end = path.data() + path.size();
    while ((at = static_cast<char*>(std::memchr(at, '\\', static_cast<size_t>(end - at)))) != nullptr) {
        *at++ = platform::kNativeSeparator;
    }
}

} // namespace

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
    if (StartsWithNoCase(line, "file://")) {
        if (!LocalPathOfFileUrl(line, m_decodedUrl)) {
            return false;
        }
        line = m_decodedUrl;
    }

    platform::PathParts::View parts = platform::PathParts::SplitView(line);
    // Only the folder part is tested, so "http://..." and "https://..." fall out with their scheme.
    if (StartsWithNoCase(parts.dir, "http")) {
        return false;
    }
    const bool networkPath = parts.dir.size() >= 2 && IsSeparator(parts.dir[0]) && IsSeparator(parts.dir[1]);
    std::string_view dirPrefix;
    if (parts.drive.empty() && !networkPath) {
        parts.drive = m_szDrive;
        // A folder that starts with a separator is rooted: it stays as it is. Any other folder, an
        // empty one too, lies in the playlist's folder.
        if (parts.dir.empty() || !IsSeparator(parts.dir.front())) {
            dirPrefix = m_szDir;
        }
    }
    out.clear();
    platform::PathParts::AppendJoined(out, parts, dirPrefix);
    ReplaceBackslashes(out);
    return true;
}
