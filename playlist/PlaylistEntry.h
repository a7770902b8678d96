#pragma once

#include <string>
#include <string_view>

// What one entry of a playlist names, whatever its format: no song at all (a blank entry, a
// stream), or a path of this system. Relative entries lie in the playlist's folder; backslashes of
// playlists written on Windows become separators; "file:" addresses become the local paths they
// name. The rules are shared by every format, and by the lookups that find a song under another
// spelling.
namespace PlaylistEntry {

// The folder that holds the playlist, ending in a separator. The playlist's path is a path of this
// system: a backslash in it is part of a name.
std::string FolderOf(std::string_view playlistPath);

// Writes the path that the entry names into out and returns true, or returns false when the entry
// names no song. A "file://" address of another host names no local file: it is kept as written,
// a song that will be missing.
bool ToPath(std::string_view entry, std::string_view folder, std::string& out);

// out := the path completed against the folder unless it is rooted or a Windows drive path, with
// the path's own backslashes turned into separators.
void Complete(std::string_view path, std::string_view folder, std::string& out);

// A letter, a colon and a separator: "C:\Music", "c:/x". "1:Intro.mp3" and "a:b.mp3" are names.
bool IsWindowsDrivePath(std::string_view path);

// Two separators and a host: "\\server\share", "//server/share".
bool IsNetworkPath(std::string_view path);

// The text without blanks and tabs on either side.
std::string_view TrimBlanks(std::string_view text);

} // namespace PlaylistEntry
