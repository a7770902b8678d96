/*
 * Converts a disc size between text and bytes: Parse tries the disc names first, then a whole
 * number with an optional one-letter unit.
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
    // Empty text, a leading space or sign, and a number too large for the type all arrive here as
    // errors.
    if (error != std::errc() || number == 0) {
        return std::nullopt;
    }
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
    // A larger number would lose its top bits in the shift: with G, 17179869183 passes and
    // 17179869184 is refused.
    if (number > (~0ULL >> shift)) {
        return std::nullopt;
    }
    return number << shift;
}

std::string DiscSize::Text(unsigned long long bytes)
{
    // In the unit that carries the number: a disc of 1K and a song of 3.5 KiB are not "0.0 MiB".
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    const unsigned shift = bytes < (1ULL << 20) ? 10 : 20;
    const unsigned long long unit = 1ULL << shift;
    // Whole units and remainder are scaled apart, so that times ten cannot overflow; rounding may
    // carry: 2047 bytes give 10 + 10 tenths, "2.0 KiB".
    const unsigned long long tenths = bytes / unit * 10 + (bytes % unit * 10 + unit / 2) / unit;
    return std::to_string(tenths / 10) + '.' + std::to_string(tenths % 10) + (shift == 10 ? " KiB" : " MiB");
}
