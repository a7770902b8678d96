#include "Loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace media {

namespace {

constexpr double kRelativeGateLu = -10.0;

double LoudnessOf(double energy)
{
    return -0.691 + 10.0 * std::log10(energy);
}

double EnergyOf(double lufs)
{
    return std::pow(10.0, (lufs + 0.691) / 10.0);
}

} // namespace

// As for one song: the mean energy of the blocks above the absolute gate gives the relative gate,
// 10 LU below it; the loudness is the mean energy of the blocks above both. A bin that the relative
// gate cuts counts when its blocks lie above the gate on average.
std::optional<double> Loudness::Together(const std::vector<const Loudness*>& songs)
{
    std::map<uint16_t, Bin> all;
    double energy = 0;
    double blocks = 0;
    for (const Loudness* song : songs) {
        for (const Bin& bin : song->bins) {
            Bin& sum = all[bin.index];
            sum.index = bin.index;
            sum.blocks += bin.blocks;
            sum.energy += bin.energy;
            energy += bin.energy;
            blocks += bin.blocks;
        }
    }
    if (blocks == 0) {
        return std::nullopt;
    }
    const double gate = EnergyOf(LoudnessOf(energy / blocks) + kRelativeGateLu);
    double gatedEnergy = 0;
    double gatedBlocks = 0;
    for (const auto& [index, bin] : all) {
        if (bin.energy / bin.blocks >= gate) {
            gatedEnergy += bin.energy;
            gatedBlocks += bin.blocks;
        }
    }
    if (gatedBlocks == 0) {
        return std::nullopt;
    }
    return LoudnessOf(gatedEnergy / gatedBlocks);
}

double Loudness::PeakDb() const
{
    const double peak = Peak();
    return peak > 0 ? 20.0 * std::log10(peak) : -std::numeric_limits<double>::infinity();
}

} // namespace media
