#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr char kNativeSeparator = '/';

inline bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

// The folder that holds a path's last entry, as written ("." when it names none, "/" for an entry
// of the root).
std::string ContainingFolder(const std::string& path);

// True when a canonical path is the canonical folder or lies below it.
bool IsSameOrBelow(const std::string& canonicalPath, const std::string& canonicalFolder);

// A path cut into the four parts that playlists and output folders are built from.
// Splitting takes both '\' and '/' as separators, so that paths written on Windows split the same
// way as native ones; joining writes the native separator. Parts are never cut to a buffer size.
//   drive: "C:" when the second character is a colon, else empty;
//   dir:   from there up to and including the last separator, else empty;
//   fname: from there up to the last '.' after the folder, else to the end;
//   ext:   from that '.' to the end, dot included, else empty.
struct PathParts
{
    std::string drive;
    std::string dir;
    std::string fname;
    std::string ext;

    static PathParts Split(std::string_view path);

    // Drive (its letter and a colon), folder (with a separator added unless it is empty or
    // already ends in one), file name, and extension (with a dot added unless it is empty or
    // already begins with one).
    std::string Join() const;

    // The same parts as views into the path, for hot loops that must not allocate.
    struct View
    {
        std::string_view drive;
        std::string_view dir;
        std::string_view fname;
        std::string_view ext;
    };
    static View SplitView(std::string_view path);
    // Appends the joined parts to out; the folder is dirPrefix followed by the parts' folder.
    static void AppendJoined(std::string& out, const View& parts, std::string_view dirPrefix = {});
};

} // namespace platform
