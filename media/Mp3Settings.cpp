#include "Mp3Settings.h"

#include <algorithm>

namespace media {

namespace {

constexpr int kHighestBitrateKbps = 320; // what VBR may reach on the loudest frames
// The highest average that VBR quality 2 gives a whole song: its encoder's range is 170 to
// 210 kbps, and this is the frame bitrate above it.
constexpr int kHighestVbrAverageKbps = 224;
constexpr unsigned long long kTagRoom = 256 * 1024; // the tags with a cover of noise, the largest
// The tags as a song's are written: text frames, and a cover as a picture of 500 x 500 makes it.
constexpr unsigned long long kTextTagBytes = 16 * 1024;
constexpr unsigned long long kCoverBytes = 64 * 1024;

// A duration from a header may be anything: what lies beyond the largest count of bytes (or is no
// number, or is negative) is taken as that count or as nothing, never converted undefined.
unsigned long long BytesAt(double seconds, int kbps)
{
    const double bytes = seconds * kbps * 1000 / 8;
    if (!(bytes > 0)) {
        return 0;
    }
    constexpr double kMost = 1e18;
    return static_cast<unsigned long long>(std::min(bytes, kMost));
}

} // namespace

unsigned long long Mp3Settings::MostBytes(double seconds) const
{
    return BytesAt(seconds, bitrateKbps > 0 ? bitrateKbps : kHighestBitrateKbps) + kTagRoom;
}

unsigned long long Mp3Settings::ExpectedBytes(double seconds) const
{
    const unsigned long long tags = kTextTagBytes + (id3v2 && coverPixels > 0 ? kCoverBytes : 0);
    return BytesAt(seconds, bitrateKbps > 0 ? bitrateKbps : kHighestVbrAverageKbps) + tags;
}

unsigned long long Mp3Settings::LikelyBytes(double seconds) const
{
    return BytesAt(seconds, bitrateKbps > 0 ? bitrateKbps : kTypicalVbrKbps);
}

unsigned long long Mp3Settings::RetaggedBytes(unsigned long long songBytes) const
{
    return songBytes + kTagRoom;
}

std::string Mp3Settings::Method() const
{
    std::string method
        = bitrateKbps > 0 ? "mp3 cbr " + std::to_string(bitrateKbps) : "mp3 vbr " + std::to_string(kVbrQuality);
    // Only what differs from any player's settings is named, so that earlier manifests still match.
    const Mp3Settings any;
    if (!id3v2) {
        method += " id3v1";
    }
    if (coverPixels != any.coverPixels) {
        method += " cover " + std::to_string(coverPixels);
    }
    if (highestRate != any.highestRate) {
        method += " rate " + std::to_string(highestRate);
    }
    if (retagMp3) {
        method += " retag";
    }
    return method;
}

Mp3Settings Mp3Settings::For(
    int bitrateKbps, int highestKbps, int highestRate, int coverPixels, bool id3v1Only, bool retagMp3)
{
    Mp3Settings settings;
    settings.bitrateKbps = bitrateKbps;
    if (highestKbps > 0 && (bitrateKbps == 0 ? kHighestBitrateKbps : bitrateKbps) > highestKbps) {
        settings.bitrateKbps = highestKbps;
    }
    settings.highestRate = highestRate > 0 ? std::min(highestRate, settings.highestRate) : settings.highestRate;
    settings.coverPixels = coverPixels;
    settings.id3v2 = !id3v1Only;
    settings.retagMp3 = retagMp3;
    return settings;
}

} // namespace media
