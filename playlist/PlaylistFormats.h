#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "PlaylistReader.h"

// The playlist formats the job reads, by the extension of the playlist's name (any letter case).
namespace PlaylistFormats {

// The reader for a playlist whose name ends in the extension (with its dot); null for any other.
std::unique_ptr<CPlaylistReader> ReaderFor(std::string_view extension);

// Every extension a reader takes, with its dot, in the order formats are usually named.
const std::vector<std::string_view>& Extensions();

} // namespace PlaylistFormats
