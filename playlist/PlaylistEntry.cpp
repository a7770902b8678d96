#include "PlaylistEntry.h"

#include <cstring>

#include "platform/PathParts.h"
#include "platform/TextCompare.h"
#include "platform/TextEncoding.h"

namespace PlaylistEntry {

namespace {

bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The length of the scheme when the text begins with one and its colon ("mms:", "file:"), else 0.
// A scheme is a letter followed by letters, digits, '+', '-' and '.'; a single letter is a drive.
size_t SchemeLength(std::string_view text)
{
    if (text.empty() || !IsAsciiLetter(text[0])) {
        return 0;
    }
    size_t length = 1;
    while (length < text.size()
        && (IsAsciiLetter(text[length]) || IsAsciiDigit(text[length]) || text[length] == '+' || text[length] == '-'
            || text[length] == '.')) {
        ++length;
    }
    return length >= 2 && length < text.size() && text[length] == ':' ? length : 0;
}

// The local path of a "file:" address: "file:///a%20b.mp3", "file://localhost/a%20b.mp3" and
// "file:/a%20b.mp3" give "/a b.mp3", "file:///C:/x.mp3" gives "C:/x.mp3". The form "file:" and a
// path, which some players write, gives that path as it stands. False when the address names no
// local file: another host, an escaped zero byte, no path.
bool LocalPathOfFileAddress(std::string_view address, std::string& path)
{
    std::string_view rest = address.substr(std::strlen("file:"));
    if (rest.starts_with("//")) {
        const size_t pathStart = rest.find('/', 2);
        const std::string_view host = rest.substr(2, pathStart == std::string_view::npos ? rest.npos : pathStart - 2);
        if (pathStart == std::string_view::npos || (!host.empty() && !platform::EqualsNoCase(host, "localhost"))) {
            return false;
        }
        rest.remove_prefix(pathStart);
    }
    if (rest.starts_with('/')) {
        if (!platform::DecodePercentEscapes(rest, path)) {
            return false;
        }
    } else {
        path.assign(rest);
    }
    // Addresses written on Windows put a slash before the drive.
    if (path.size() >= 3 && path[0] == '/' && IsWindowsDrivePath(std::string_view(path).substr(1))) {
        path.erase(0, 1);
    }
    return !path.empty();
}

} // namespace

std::string FolderOf(std::string_view playlistPath)
{
    const size_t slash = playlistPath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(playlistPath.substr(0, slash + 1));
}

bool ToPath(std::string_view entry, std::string_view folder, std::string& out)
{
    const std::string_view trimmed = TrimBlanks(entry);
    if (trimmed.empty()) {
        return false;
    }
    const size_t scheme = SchemeLength(trimmed);
    if (scheme == 4 && platform::StartsWithNoCase(trimmed, "file:")) {
        std::string local;
        if (LocalPathOfFileAddress(trimmed, local) && local != "/") {
            Complete(local, folder, out);
        } else if (trimmed.find_first_not_of('/', std::strlen("file:")) == std::string_view::npos) {
            return false; // "file:" or "file:///" and nothing after: no song
        } else {
            out.assign(trimmed);
        }
        return true;
    }
    if (scheme > 0 && trimmed.substr(scheme).starts_with("://")) {
        return false; // a stream: a web address, or any other scheme's
    }
    Complete(entry, folder, out);
    return true;
}

void Complete(std::string_view path, std::string_view folder, std::string& out)
{
    out.clear();
    if ((path.empty() || !platform::IsSeparator(path.front())) && !IsWindowsDrivePath(path)) {
        out.append(folder);
    }
    const size_t start = out.size();
    out.append(path);
    // memchr skips the stretches without a backslash quickly.
    char* at = out.data() + start;
    char* const end = out.data() + out.size();
    while ((at = static_cast<char*>(std::memchr(at, '\\', static_cast<size_t>(end - at)))) != nullptr) {
        *at++ = platform::kNativeSeparator;
    }
}

bool IsWindowsDrivePath(std::string_view path)
{
    return path.size() >= 3 && IsAsciiLetter(path[0]) && path[1] == ':' && platform::IsSeparator(path[2]);
}

bool IsNetworkPath(std::string_view path)
{
    return path.size() >= 3 && platform::IsSeparator(path[0]) && platform::IsSeparator(path[1])
        && !platform::IsSeparator(path[2]);
}

std::string_view TrimBlanks(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") + 1 - first);
}

} // namespace PlaylistEntry
