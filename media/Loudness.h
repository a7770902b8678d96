#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace media {

// The loudness of a song as EBU R 128 measures it: the integrated loudness of its gated 400 ms
// blocks and its true peak (4 times oversampled).
struct Loudness
{
    // ReplayGain 2.0's reference: every song is brought to this loudness.
    static constexpr double kReferenceLufs = -18.0;
    // The highest true peak a copy whose level was changed may reach.
    static constexpr double kCeilingDbtp = -1.0;

    static constexpr double kAbsoluteGateLufs = -70.0;
    static constexpr double kBinsPerLu = 10.0;
    static constexpr double kLastBin = 999; // up to +30 LUFS; louder blocks share the last bin

    // The blocks above the absolute gate (-70 LUFS) in bins of 0.1 LU, each with its count and the
    // sum of its blocks' energies: what the loudness of several songs together is gated from,
    // without keeping every block of every song.
    struct Bin
    {
        uint16_t index = 0;
        uint32_t blocks = 0;
        double energy = 0;
    };

    bool measured = false; // false: too short or silent for a gated loudness
    double lufs = 0;       // integrated loudness
    double samplePeak = 0; // linear, 1.0 at full scale
    double truePeak = 0;   // the same, where it was measured
    bool truePeakMeasured = false;
    std::vector<Bin> bins; // in the order of their index

    // The bin of a block's mean square energy (weighted as the standard says); nothing for a
    // block below the absolute gate. Inline: the audio module measures, the core adds up.
    static std::optional<uint16_t> BinOf(double energy)
    {
        if (!(energy > 0)) {
            return std::nullopt;
        }
        const double lufs = -0.691 + 10.0 * std::log10(energy);
        if (lufs < kAbsoluteGateLufs) {
            return std::nullopt;
        }
        return static_cast<uint16_t>(std::min(std::floor((lufs - kAbsoluteGateLufs) * kBinsPerLu), kLastBin));
    }

    // The loudness of songs played one after the other (an album's), gated over all their blocks;
    // nothing when none of them was measured.
    static std::optional<double> Together(const std::vector<const Loudness*>& songs);

    // The true peak where it was measured, else the sample peak; linear, and in dB of full scale.
    double Peak() const { return truePeakMeasured ? truePeak : samplePeak; }
    double PeakDb() const;
};

} // namespace media
