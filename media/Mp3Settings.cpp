#include "Mp3Settings.h"

#include <algorithm>

namespace media {

namespace {

constexpr int kHighestBitrateKbps = 320; // what VBR may reach on the loudest frames
constexpr unsigned long long kTagRoom = 256 * 1024;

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

unsigned long long Mp3Settings::LikelyBytes(double seconds) const
{
    return BytesAt(seconds, bitrateKbps > 0 ? bitrateKbps : kTypicalVbrKbps);
}

std::string Mp3Settings::Method() const
{
    return bitrateKbps > 0 ? "mp3 cbr " + std::to_string(bitrateKbps) : "mp3 vbr " + std::to_string(kVbrQuality);
}

} // namespace media
