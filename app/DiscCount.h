#pragma once

#include <cstddef>
#include <optional>
#include <string>

// How many discs a playlist would take as the settings stand: its songs found and planned as a dry
// run plans them (an image's files, an Audio CD's tracks by the lengths their files tell), nothing
// asked, nothing written.
namespace DiscCount {

// Nothing where the settings make no disc, or the playlist cannot be planned.
std::optional<size_t> Of(const std::string& playlist);

} // namespace DiscCount
