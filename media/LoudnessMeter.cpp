#include "LoudnessMeter.h"

#include <algorithm>
#include <cmath>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace media {

namespace {

// Where a channel counts as the standard weighs it: the front ones as they are, the surround ones
// 1.5 dB more, the low-frequency one not at all.
int ChannelKind(int channel)
{
    switch (channel) {
    case AV_CHAN_FRONT_LEFT:
        return EBUR128_LEFT;
    case AV_CHAN_FRONT_RIGHT:
        return EBUR128_RIGHT;
    case AV_CHAN_FRONT_CENTER:
        return EBUR128_CENTER;
    case AV_CHAN_BACK_LEFT:
    case AV_CHAN_SIDE_LEFT:
        return EBUR128_LEFT_SURROUND;
    case AV_CHAN_BACK_RIGHT:
    case AV_CHAN_SIDE_RIGHT:
        return EBUR128_RIGHT_SURROUND;
    case AV_CHAN_LOW_FREQUENCY:
    case AV_CHAN_LOW_FREQUENCY_2:
        return EBUR128_UNUSED;
    default:
        return EBUR128_CENTER;
    }
}

} // namespace

void LoudnessMeter::StateDeleter::operator()(ebur128_state* state) const
{
    ebur128_destroy(&state);
}

LoudnessMeter::LoudnessMeter(const std::vector<int>& channels, int rate, bool truePeak, bool blocks)
    : m_state(ebur128_init(static_cast<unsigned>(channels.size()), static_cast<unsigned long>(rate),
        EBUR128_MODE_M | EBUR128_MODE_I | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0)))
    , m_channels(channels.size())
    , m_truePeak(truePeak)
    , m_blocks(blocks)
    , m_hop(static_cast<size_t>((rate + 5) / 10))
{
    // A song of one channel is measured as that channel alone, as other meters do.
    for (size_t i = 0; m_state && channels.size() > 1 && i < channels.size(); ++i) {
        ebur128_set_channel(m_state.get(), static_cast<unsigned>(i), ChannelKind(channels[i]));
    }
}

LoudnessMeter::~LoudnessMeter() = default;

// The library closes a gating block at every 100 ms from the fourth on; fed up to those points,
// its momentary loudness there is that block's, which the bins keep.
void LoudnessMeter::Add(const float* samples, size_t frames)
{
    if (!m_blocks) {
        Feed(samples, frames);
        return;
    }
    while (frames > 0) {
        const size_t toBoundary = m_hop - m_fed % m_hop;
        const size_t piece = std::min(frames, toBoundary);
        Feed(samples, piece);
        samples += piece * m_channels;
        frames -= piece;
        if (m_blocks && m_fed % m_hop == 0 && m_fed >= 4 * m_hop) {
            double momentary = 0;
            if (ebur128_loudness_momentary(m_state.get(), &momentary) == EBUR128_SUCCESS && std::isfinite(momentary)) {
                const double energy = std::pow(10.0, (momentary + 0.691) / 10.0);
                if (const std::optional<uint16_t> index = Loudness::BinOf(energy)) {
                    Loudness::Bin& bin = m_bins[*index];
                    bin.index = *index;
                    ++bin.blocks;
                    bin.energy += energy;
                }
            }
        }
    }
}

// The sample peak is kept here, in a loop the compiler makes wide, rather than by the library,
// which looks at each sample on its own.
void LoudnessMeter::Feed(const float* samples, size_t frames)
{
    float peak = m_samplePeak;
    for (size_t i = 0; i < frames * m_channels; ++i) {
        peak = std::max(peak, std::fabs(samples[i]));
    }
    m_samplePeak = peak;
    ebur128_add_frames_float(m_state.get(), samples, frames);
    m_fed += frames;
}

Loudness LoudnessMeter::Result() const
{
    Loudness loudness;
    double lufs = 0;
    if (ebur128_loudness_global(m_state.get(), &lufs) == EBUR128_SUCCESS && std::isfinite(lufs)) {
        loudness.measured = true;
        loudness.lufs = lufs;
    }
    loudness.truePeakMeasured = m_truePeak;
    loudness.samplePeak = m_samplePeak;
    for (size_t channel = 0; channel < m_channels; ++channel) {
        double peak = 0;
        if (m_truePeak && ebur128_true_peak(m_state.get(), static_cast<unsigned>(channel), &peak) == EBUR128_SUCCESS) {
            loudness.truePeak = std::max(loudness.truePeak, peak);
        }
    }
    loudness.bins.reserve(m_bins.size());
    for (const auto& [index, bin] : m_bins) {
        loudness.bins.push_back(bin);
    }
    return loudness;
}

} // namespace media
