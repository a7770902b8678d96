#pragma once

#include <cstddef>
#include <string>

namespace media {

// The lossless change of an MP3's level: every granule's global gain, which scales all its
// decoded samples by 2^(1/4) a step (1.5 dB), moved by the same number of steps; no sample is
// decoded and encoded again, and every other byte of the audio stays as it was (a frame's CRC is
// computed anew where it has one). The LAME or Xing header frame, which holds no audio, is left
// as it is. Fed the audio frames in pieces of any size, in order.
class Mp3GainSteps
{
public:
    // The decibels of one step.
    static constexpr double kStepDb = 1.5051499783199060; // 20 log10(2^(1/4))

    explicit Mp3GainSteps(int steps)
        : m_steps(steps)
    { }

    // Changes the whole frames at the start of data (size bytes; more: whether more bytes follow)
    // and returns how many bytes are done: those after it begin a frame that continues in the next
    // piece, and are to be given again at its start. Bytes that begin no frame are left as they are.
    size_t Change(char* data, size_t size, bool more);

    // The granules whose gain could not move by every step (it would have left 0 to 255).
    size_t Clamped() const { return m_clamped; }

private:
    // A frame's length from its header, or 0 for bytes that begin no frame.
    static size_t FrameLength(const unsigned char* header);
    void ChangeFrame(unsigned char* frame);

    int m_steps;
    bool m_first = true;
    bool m_inStep = false; // the last bytes were a whole frame: the next frame begins here
    size_t m_clamped = 0;
};

} // namespace media
