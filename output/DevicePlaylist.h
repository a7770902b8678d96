#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {
class NamePolicy;
}

// The playlist that a job writes into its output folder, for players and car stereos that play
// playlists. They look for ".m3u"; many take a line for a song, directives included, and some
// read only the first few hundred lines or 16 to 20 KB, so the playlist is the plainest M3U: one
// copy a line, in playlist order, relative to the output folder, no directives. On FAT, the file
// system of sticks and discs for such units, folders are separated by "\" and lines end in CR LF,
// as units made for media written under Windows expect; elsewhere by "/" and LF. Names are
// written as the file system holds them (UTF-8).
namespace DevicePlaylist {

// The playlist's file name: the playlist's own title with ".m3u", acceptable to the file system.
std::string NameFor(std::string_view title, const platform::NamePolicy& policy);

// The playlist's bytes; names are relative to the output folder with "/" between folders.
std::string Text(const std::vector<std::string>& names, bool fat);

} // namespace DevicePlaylist
