#pragma once

#include <optional>
#include <string_view>

// How much a disc holds: the nominal capacity of a blank CD (80 minutes: 360,000 sectors of
// 2 KiB), DVD±R (2,295,104 sectors) or BD-R (12,219,392 sectors), or a size given in bytes, or
// with K, M or G (KiB, MiB, GiB).
struct DiscSize
{
    static std::optional<unsigned long long> Parse(std::string_view text);

    // About what a file of this size takes in an image (whole sectors and its records), and what
    // an image takes besides its files, for plans made before the image exists; the images
    // themselves are split by the sizes the image library computes.
    static unsigned long long FileInImage(unsigned long long bytes);
    static constexpr unsigned long long kImageOverhead = 96 * 1024;
};
