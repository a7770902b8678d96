#include "media/Mp3GainSteps.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// An MPEG-1 layer III frame of 128 kbps at 44.1 kHz in joint stereo (417 bytes), without CRC, its
// side information and data zero: every global gain 0.
std::string Frame()
{
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x64';
    return frame;
}

// The global gain of a frame's first granule (bits 21 to 28 after the 20 bits before it).
int FirstGain(const std::string& frame)
{
    int gain = 0;
    for (size_t bit = 32 + 20 + 21; bit < 32 + 20 + 29; ++bit) {
        gain = gain << 1 | ((static_cast<unsigned char>(frame[bit / 8]) >> (7 - bit % 8)) & 1);
    }
    return gain;
}

std::string Changed(std::string bytes, int steps, size_t piece)
{
    media::Mp3GainSteps stepper(steps);
    std::string out;
    std::string held;
    for (size_t at = 0; at < bytes.size() || !held.empty();) {
        const size_t take = std::min(piece, bytes.size() - at);
        held += bytes.substr(at, take);
        at += take;
        const size_t done = stepper.Change(held.data(), held.size(), at < bytes.size());
        out += held.substr(0, done);
        held.erase(0, done);
    }
    return out;
}

// Frames around damaged bytes that hold something like a header: the frames are stepped, the
// damaged bytes are left as they are (what looks like a header there is followed by no frame), in
// pieces of any size as in one.
TEST(Mp3GainSteps, StepsFramesAndLeavesDamagedBytes)
{
    std::string damaged(600, '\x55');
    damaged.replace(100, 4, "\xFF\xFB\x90\x64");
    const std::string song = Frame() + Frame() + damaged + Frame() + Frame() + Frame();
    for (const size_t piece : {song.size(), size_t {7}, size_t {418}, size_t {1000}}) {
        const std::string copy = Changed(song, 3, piece);
        ASSERT_EQ(copy.size(), song.size()) << piece;
        EXPECT_EQ(copy.substr(2 * 417, 600), damaged) << piece;
        for (const size_t frame : {size_t {0}, size_t {417}, size_t {2 * 417 + 600}, size_t {4 * 417 + 600}}) {
            EXPECT_EQ(FirstGain(copy.substr(frame, 417)), 3) << piece << " at " << frame;
        }
    }
}

} // namespace
