#include "Mp3Settings.h"

namespace media {

namespace {

constexpr int kHighestBitrateKbps = 320; // what VBR may reach on the loudest frames
constexpr unsigned long long kTagRoom = 256 * 1024;

unsigned long long BytesAt(double seconds, int kbps)
{
    return static_cast<unsigned long long>(seconds * kbps * 1000 / 8);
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
