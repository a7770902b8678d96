#pragma once

#include <optional>
#include <string>
#include <string_view>

struct AVFormatContext;

namespace media {

// The front cover of a song, as old players show it: a baseline JPEG of at most 500 x 500.
struct CoverArt
{
    static constexpr int kMostPixels = 500;
    // The largest picture decoded at all (4096 x 4096): larger ones are left out.
    static constexpr int kMostDecodedPixels = 4096 * 4096;

    std::string jpeg;
    int width = 0;
    int height = 0;

    // The song's front cover (or its first picture), made into such a JPEG of at most most pixels
    // a side: a baseline JPEG that fits is taken as it is, anything else (PNG, progressive JPEG,
    // larger) is decoded, scaled down and encoded. Nothing when the song has no picture that can be
    // decoded.
    static std::optional<CoverArt> Of(const AVFormatContext& song, int most = kMostPixels);
    // The same of a picture given as its file's bytes (JPEG, PNG, GIF, BMP, WebP).
    static std::optional<CoverArt> FromPicture(std::string_view bytes, int most = kMostPixels);

    // True for a baseline JPEG whose sides are at most most pixels: one that old players show as
    // it is.
    static bool FitsAsItIs(std::string_view bytes, int most);
};

} // namespace media
