#include "media/Mp3GainSteps.h"

#include <gtest/gtest.h>
#include <string>

#include "support/OtherPrograms.h"
#include "support/TempFolder.h"

namespace {

// An MPEG-1 layer III frame of 128 kbps at 44.1 kHz in joint stereo (417 bytes), its side
// information and data zero: every global gain 0. With a CRC, its side information starts two
// bytes later, after the CRC (zero here, which is wrong).
std::string Frame(bool crc = false)
{
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = crc ? '\xFA' : '\xFB';
    frame[2] = '\x90';
    frame[3] = '\x64';
    return frame;
}

// The frame with its first granule's global gain set (no CRC).
std::string WithFirstGain(std::string frame, int gain)
{
    for (size_t bit = 32 + 20 + 21, at = 0; at < 8; ++bit, ++at) {
        const auto mask = static_cast<unsigned char>(0x80 >> (bit % 8));
        auto& byte = reinterpret_cast<unsigned char&>(frame[bit / 8]);
        byte = static_cast<unsigned char>(((gain >> (7 - at)) & 1) != 0 ? byte | mask : byte & ~mask);
    }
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

// A gain that a step would carry out of its 8-bit field stays at its end (0 or 255), never wraps: a
// near-silent granule would wrap to full scale.
TEST(Mp3GainSteps, GainStaysWithinItsField)
{
    const std::string quiet = WithFirstGain(Frame(), 1);
    const std::string loud = WithFirstGain(Frame(), 254);
    EXPECT_EQ(FirstGain(Changed(quiet + quiet, -3, 1000).substr(417, 417)), 0);
    EXPECT_EQ(FirstGain(Changed(loud + loud, 3, 1000).substr(417, 417)), 255);
    EXPECT_EQ(FirstGain(Changed(loud + loud, -3, 1000).substr(417, 417)), 251);
    media::Mp3GainSteps stepper(-3);
    std::string frames = quiet + quiet;
    EXPECT_EQ(stepper.Change(frames.data(), frames.size(), false), frames.size());
    EXPECT_GT(stepper.Clamped(), 0U);
}

// Frames that carry a CRC get theirs computed anew, as a player that checks them reads them:
// FFmpeg's decoder, asked to check, finds no mismatch in the stepped frames.
TEST(Mp3GainSteps, ProtectedFramesGetTheirCrcAnew)
{
    if (!OtherPrograms::Have("ffmpeg")) {
        GTEST_SKIP() << "needs the ffmpeg program to check the frames";
    }
    std::string frames;
    for (int i = 0; i < 30; ++i) {
        frames += Frame(true);
    }
    const TempFolder temp;
    const std::string stepped = temp.Write("stepped.mp3", Changed(frames, 2, 1000));
    const std::string unchanged = temp.Write("unchanged.mp3", frames);
    const std::string check = "ffmpeg -v error -err_detect crccheck -i ";
    EXPECT_NE(OtherPrograms::Output(check + OtherPrograms::Quoted(unchanged) + " -f null - 2>&1").find("CRC mismatch"),
        std::string::npos)
        << "the fixture's CRCs are wrong, as the check must see";
    EXPECT_EQ(OtherPrograms::Output(check + OtherPrograms::Quoted(stepped) + " -f null - 2>&1"), "");
}

} // namespace
