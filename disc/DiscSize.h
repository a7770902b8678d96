#pragma once

#include <optional>
#include <string>
#include <string_view>

// How much a disc holds: the nominal capacity of a blank CD (80 minutes: 360,000 sectors of
// 2 KiB), DVD±R (2,295,104 sectors) or BD-R (12,219,392 sectors), or a size given in bytes, or
// with K, M or G (KiB, MiB, GiB).
struct DiscSize
{
    static std::optional<unsigned long long> Parse(std::string_view text);

    // A size in the unit that carries it: "700 bytes", "3.5 KiB", "700.0 MiB".
    static std::string Text(unsigned long long bytes);
};
