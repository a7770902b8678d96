/*
 * Cuts paths into drive, folder, name and extension, puts them together again, and answers
 * questions about containing folders. SplitView does the cutting without allocating, and Split
 * copies its views into strings; Join hands its parts as views to AppendJoined. Views from
 * SplitView point into the caller's text, which must outlive them.
 */
#include "PathParts.h"

#include <algorithm>
#include <cstring>

namespace platform {

std::string ContainingFolder(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // For "/a" the text before the slash is empty, so the root is named outright.
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsSameOrBelow(const std::string& canonicalPath, const std::string& canonicalFolder)
{
    if (canonicalPath.size() < canonicalFolder.size()
        || canonicalPath.compare(0, canonicalFolder.size(), canonicalFolder) != 0) {
        return false;
    }
    // A shared prefix is not enough: "/a/bc" starts with "/a/b" but does not lie below it.
    return canonicalPath.size() == canonicalFolder.size() || canonicalFolder == "/"
        || canonicalPath[canonicalFolder.size()] == '/';
}

namespace {

// Where memrchr finds c in text, or npos; memrchr looks at many bytes at a time.
size_t LastOf(std::string_view text, char c)
{
    const void* found = text.empty() ? nullptr : ::memrchr(text.data(), c, text.size());
    return found == nullptr ? std::string_view::npos
                            : static_cast<size_t>(static_cast<const char*>(found) - text.data());
}

size_t LastSeparator(std::string_view path)
{
    const size_t backslash = LastOf(path, '\\');
    const size_t slash = LastOf(path, '/');
    // npos is the largest size_t, so std::max would choose it over a real position; a missing
    // separator is ruled out first.
    if (backslash == std::string_view::npos) {
        return slash;
    }
    return slash == std::string_view::npos ? backslash : std::max(backslash, slash);
}

} // namespace

// Bytes are scanned one by one: in UTF-8 no byte of a multibyte character is an ASCII separator
// or dot, so a plain byte scan never mistakes part of a character for one.
PathParts::View PathParts::SplitView(std::string_view path)
{
    View parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }

    const size_t lastSeparator = LastSeparator(path);
    if (lastSeparator != std::string_view::npos) {
        parts.dir = path.substr(0, lastSeparator + 1);
        path.remove_prefix(lastSeparator + 1);
    }

    // The folder is already gone, so the dot in "a.b/c" starts no extension. A name such as ".x"
    // is all extension, with an empty fname.
    const size_t lastDot = path.rfind('.');
    if (lastDot != std::string_view::npos) {
        parts.ext = path.substr(lastDot);
        path = path.substr(0, lastDot);
    }
    parts.fname = path;
    return parts;
}

PathParts PathParts::Split(std::string_view path)
{
    const View view = SplitView(path);
    return {std::string(view.drive), std::string(view.dir), std::string(view.fname), std::string(view.ext)};
}

void PathParts::AppendJoined(std::string& out, const View& parts, std::string_view dirPrefix)
{
    if (!parts.drive.empty()) {
        const char drive[2] = {parts.drive.front(), ':'};
        out.append(drive, 2);
    }
    // Nothing is put between the two, so a prefix before a non-empty folder must bring its own
    // separator: "m" and "a/" give "ma/".
    out.append(dirPrefix).append(parts.dir);
    // The separator depends on whichever piece was written last; with both empty none is added,
    // and a relative name stays relative.
    const std::string_view dir = parts.dir.empty() ? dirPrefix : parts.dir;
    if (!dir.empty() && !IsSeparator(dir.back())) {
        out += kNativeSeparator;
    }
    out.append(parts.fname);
    if (!parts.ext.empty()) {
        if (parts.ext.front() != '.') {
            out += '.';
        }
        out.append(parts.ext);
    }
}

std::string PathParts::Join() const
{
    std::string path;
    AppendJoined(path, {drive, dir, fname, ext});
    return path;
}

} // namespace platform
