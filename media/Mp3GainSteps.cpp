#include "Mp3GainSteps.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace media {

namespace {

constexpr int kKbpsMpeg1[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr int kKbpsMpeg2[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
constexpr int kRates[4][3] = {{11025, 12000, 8000}, {0, 0, 0}, {22050, 24000, 16000}, {44100, 48000, 32000}};

struct Header
{
    int version = 0; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    bool crc = false;
    bool mono = false;

    explicit Header(const unsigned char* bytes)
        : version((bytes[1] >> 3) & 3)
        , crc((bytes[1] & 1) == 0)
        , mono((bytes[3] >> 6) == 3)
    { }
    bool Mpeg1() const { return version == 3; }
    size_t SideInfoStart() const { return crc ? 6 : 4; }
    size_t SideInfoBytes() const { return Mpeg1() ? (mono ? 17 : 32) : (mono ? 9 : 17); }
};

unsigned ReadBits(const unsigned char* bytes, size_t bit, int count)
{
    unsigned value = 0;
    for (int i = 0; i < count; ++i, ++bit) {
        value = (value << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1U);
    }
    return value;
}

void WriteBits(unsigned char* bytes, size_t bit, int count, unsigned value)
{
    for (int i = count - 1; i >= 0; --i, ++bit) {
        const auto mask = static_cast<unsigned char>(1U << (7 - bit % 8));
        bytes[bit / 8]
            = static_cast<unsigned char>(((value >> i) & 1U) != 0 ? bytes[bit / 8] | mask : bytes[bit / 8] & ~mask);
    }
}

// The CRC-16 of MPEG audio (polynomial 0x8005, starting at 0xFFFF) over the header's last two
// bytes and the side information.
uint16_t FrameCrc(const unsigned char* frame, size_t sideInfoBytes)
{
    uint16_t crc = 0xFFFF;
    const auto feed = [&crc](unsigned char byte) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = (crc & 0x8000) != 0;
            const bool in = ((byte >> bit) & 1) != 0;
            crc = static_cast<uint16_t>(crc << 1);
            if (top != in) {
                crc ^= 0x8005;
            }
        }
    };
    feed(frame[2]);
    feed(frame[3]);
    for (size_t i = 0; i < sideInfoBytes; ++i) {
        feed(frame[6 + i]);
    }
    return crc;
}

} // namespace

size_t Mp3GainSteps::FrameLength(const unsigned char* header)
{
    if (header[0] != 0xFF || (header[1] & 0xE0) != 0xE0) {
        return 0;
    }
    const int version = (header[1] >> 3) & 3;
    const int layer = (header[1] >> 1) & 3;
    const int bitrateIndex = header[2] >> 4;
    const int rateIndex = (header[2] >> 2) & 3;
    if (version == 1 || layer != 1 || rateIndex == 3) {
        return 0;
    }
    const int kbps = version == 3 ? kKbpsMpeg1[bitrateIndex] : kKbpsMpeg2[bitrateIndex];
    if (kbps == 0) { // free format or a bad index: its length cannot be told
        return 0;
    }
    const int rate = kRates[version][rateIndex];
    const int padding = (header[2] >> 1) & 1;
    return static_cast<size_t>((version == 3 ? 144000 : 72000) * kbps / rate + padding);
}

size_t Mp3GainSteps::Change(char* data, size_t size, bool more)
{
    auto* bytes = reinterpret_cast<unsigned char*>(data);
    size_t at = 0;
    while (at < size) {
        if (size - at < 4) {
            return more ? at : size;
        }
        const size_t length = FrameLength(bytes + at);
        if (length == 0) {
            m_inStep = false;
            ++at;
            continue;
        }
        // Out of step (at the start, or after bytes that begin no frame), a frame is taken only
        // where another begins right after it: bytes inside damaged audio that happen to look like
        // a header are not changed.
        const size_t needed = m_inStep ? length : length + 4;
        if (size - at < needed) {
            if (more) {
                return at;
            }
            if (size - at < length) {
                return size;
            }
        } else if (!m_inStep && FrameLength(bytes + at + length) == 0) {
            ++at;
            continue;
        }
        ChangeFrame(bytes + at);
        m_inStep = true;
        at += length;
    }
    return size;
}

void Mp3GainSteps::ChangeFrame(unsigned char* frame)
{
    const Header header(frame);
    const unsigned char* sideInfo = frame + header.SideInfoStart();
    if (m_first) {
        m_first = false;
        // The LAME (Xing) or VBRI header: the first frame, which holds no audio.
        const unsigned char* after = sideInfo + header.SideInfoBytes();
        if (std::memcmp(after, "Xing", 4) == 0 || std::memcmp(after, "Info", 4) == 0
            || std::memcmp(frame + 36, "VBRI", 4) == 0) {
            return;
        }
    }
    const int channels = header.mono ? 1 : 2;
    const int granules = header.Mpeg1() ? 2 : 1;
    // Bits before the first granule: main_data_begin, private bits and (MPEG-1) scfsi.
    const size_t first = header.Mpeg1() ? (header.mono ? 18 : 20) : (header.mono ? 9 : 10);
    const size_t granuleBits = header.Mpeg1() ? 59 : 63;
    constexpr size_t kGlobalGainAt = 21; // after part2_3_length (12) and big_values (9)
    auto* side = frame + header.SideInfoStart();
    for (int granule = 0; granule < granules * channels; ++granule) {
        const size_t bit = first + static_cast<size_t>(granule) * granuleBits + kGlobalGainAt;
        const int gain = static_cast<int>(ReadBits(side, bit, 8));
        const int changed = std::clamp(gain + m_steps, 0, 255);
        m_clamped += changed != gain + m_steps ? 1 : 0;
        WriteBits(side, bit, 8, static_cast<unsigned>(changed));
    }
    if (header.crc) {
        const uint16_t crc = FrameCrc(frame, header.SideInfoBytes());
        frame[4] = static_cast<unsigned char>(crc >> 8);
        frame[5] = static_cast<unsigned char>(crc & 0xFF);
    }
}

} // namespace media
