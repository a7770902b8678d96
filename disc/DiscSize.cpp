/*
 * Converts between the text of a disc size and bytes: Parse tries the named discs first, then a
 * number with an optional unit, and Text gives MiB with one decimal.
 */
#include "DiscSize.h"

#include <charconv>

namespace {

constexpr unsigned long long kSector = 2048;

struct NamedDisc
{
    std::string_view name;
    unsigned long long sectors;
};
constexpr NamedDisc kDiscs[] = {{"cd", 360000}, {"dvd", 2295104}, {"bd", 12219392}};

} // namespace

std::optional<unsigned long long> DiscSize::Parse(std::string_view text)
{
    for (const NamedDisc& disc : kDiscs) {
        if (text == disc.name) {
            return disc.sectors * kSector;
        }
    }
    unsigned long long number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || number == 0) {
        return std::nullopt;
    }
    // Whatever follows the digits must be exactly one known letter or nothing, so "700MB" and
    // "4.7G" are refused.
    const std::string_view unit = text.substr(static_cast<size_t>(end - text.data()));
    int shift = 0;
    if (unit == "K" || unit == "k") {
        shift = 10;
    } else if (unit == "M" || unit == "m") {
        shift = 20;
    } else if (unit == "G" || unit == "g") {
        shift = 30;
    } else if (!unit.empty()) {
        return std::nullopt;
    }
    // Checked before the shift, which would silently drop the high bits.
    if (number > (~0ULL >> shift)) {
        return std::nullopt;
    }
    return number << shift;
}

std::string DiscSize::Text(unsigned long long bytes)
{
    // Adding half a MiB rounds to the nearest tenth: 737,280,000 bytes give 7031 tenths, "703.1
    // MiB".
    const unsigned long long tenths = (bytes * 10 + (1ULL << 19)) >> 20;
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10) + " MiB";
}
