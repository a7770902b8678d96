#include "PathParts.h"

namespace platform {

// Bytes are scanned one by one: in UTF-8 no byte of a multibyte character is an ASCII separator
// or dot, so a plain byte scan never mistakes part of a character for one.
PathParts::View PathParts::SplitView(std::string_view path)
{
    View parts;
    if (path.size() >= 2 && path[1] == ':') {
        parts.drive = path.substr(0, 2);
        path.remove_prefix(2);
    }

    // From the end: the last separator is usually a file name's length away.
    size_t lastSeparator = std::string_view::npos;
    for (size_t i = path.size(); i > 0; --i) {
        if (IsSeparator(path[i - 1])) {
            lastSeparator = i - 1;
            break;
        }
    }
    if (lastSeparator != std::string_view::npos) {
        parts.dir = path.substr(0, lastSeparator + 1);
        path.remove_prefix(lastSeparator + 1);
    }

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

void PathParts::AppendJoined(std::string& out, const View& parts)
{
    if (!parts.drive.empty()) {
        out += parts.drive.front();
        out += ':';
    }
    if (!parts.dir.empty()) {
        out += parts.dir;
        if (!IsSeparator(parts.dir.back())) {
            out += kNativeSeparator;
        }
    }
    out += parts.fname;
    if (!parts.ext.empty()) {
        if (parts.ext.front() != '.') {
            out += '.';
        }
        out += parts.ext;
    }
}

std::string PathParts::Join() const
{
    std::string path;
    AppendJoined(path, {drive, dir, fname, ext});
    return path;
}

} // namespace platform
