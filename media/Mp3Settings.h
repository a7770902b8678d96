#pragma once

#include <string>

namespace media {

// How copies are encoded: VBR quality 2 (about 190 kbps) unless a constant bitrate is asked for,
// which some old units want.
struct Mp3Settings
{
    static constexpr int kVbrQuality = 2;
    static constexpr int kTypicalVbrKbps = 190; // what quality 2 averages on music

    int bitrateKbps = 0; // 0: VBR quality 2

    // The most bytes an MP3 of this many seconds takes, for the room check before anything is
    // written: the encoder's highest bitrate (or the constant one), and room for the tags and the
    // cover.
    unsigned long long MostBytes(double seconds) const;

    // About the bytes it takes, for the progress before the copy is made.
    unsigned long long LikelyBytes(double seconds) const;

    // How the manifest names the conversion, so that an update keeps only copies made alike.
    std::string Method() const;
};

} // namespace media
