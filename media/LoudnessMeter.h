#pragma once

#include <cstddef>
#include <ebur128.h>
#include <map>
#include <memory>
#include <vector>

#include "Loudness.h"

namespace media {

// Measures a song's loudness as it is decoded, with libebur128: its integrated loudness and true
// peak, and the energy of each of its gating blocks (400 ms, a new one every 100 ms), which songs
// played together are gated from.
class LoudnessMeter
{
public:
    // channels: the kinds of the song's channels in its order, as FFmpeg names them (AV_CHAN_*).
    // truePeak: the true peak is measured too, four times oversampled, which costs as much again.
    // blocks: the blocks are kept, for the loudness of songs played together.
    LoudnessMeter(const std::vector<int>& channels, int rate, bool truePeak, bool blocks);
    ~LoudnessMeter();
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    bool Ready() const { return m_state != nullptr; }

    // Interleaved samples, 1.0 at full scale.
    void Add(const float* samples, size_t frames);
    Loudness Result() const;

private:
    void Feed(const float* samples, size_t frames);

    struct StateDeleter
    {
        void operator()(ebur128_state* state) const;
    };
    std::unique_ptr<ebur128_state, StateDeleter> m_state;
    size_t m_channels = 0;
    bool m_truePeak = false;
    bool m_blocks = false;
    float m_samplePeak = 0;
    size_t m_hop = 0; // the frames of 100 ms, as the library counts them
    size_t m_fed = 0; // frames given to the library
    std::map<uint16_t, Loudness::Bin> m_bins;
};

} // namespace media
