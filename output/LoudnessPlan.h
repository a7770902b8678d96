#pragma once

#include <optional>
#include <vector>

#include "FoundSongs.h"
#include "SongLoudness.h"
#include "media/Loudness.h"

// What each song's copy gets of its loudness, from the songs' measurements: with tags, ReplayGain
// 2.0's track and album gain and peak (the playlist is the album), written as taggers write them;
// evened out, each song brought to the reference by its own gain (a playlist mixes albums), a
// converted one before it is encoded, a copied MP3 in steps of its frames' global gain, never
// raising a true peak above the ceiling (the gain is lowered instead).
namespace LoudnessPlan {

// The decibels that a converted song's true peak keeps below the ceiling for the encoder, whose
// frames may reach a little above what it was given.
constexpr double kEncoderHeadroomDb = 0.5;

// How far below the ceiling a copy's peak, told from its samples, may come before the peak between
// them is measured: more than the few dB by which it lies above the samples' in music.
constexpr double kInterSampleMarginDb = 4.0;

// Whether the mode needs the songs' true peaks from the start (the tags carry them); evened out,
// only the songs that come near the ceiling need theirs.
inline bool MeasuresTruePeaks(LoudnessMode mode)
{
    return mode == LoudnessMode::kTags;
}

// measured: per present song, its measurement where its copy is an MP3 made by the job (nothing
// for the others). Sets found.loudness.
void Decide(LoudnessMode mode, const std::vector<std::optional<media::Loudness>>& measured, FoundSongs& found);

// What an evened-out song's copy gets: a converted song its gain (or an MP3 its steps) from its
// measurement.
SongLoudness Even(const media::Loudness& loudness, bool mp3);

// Whether a copy, as decided, comes near the ceiling on a peak told from the samples alone: its
// true peak is to be measured, and its gain decided again.
bool NearTheCeiling(const SongLoudness& song, const media::Loudness& loudness);

// Evened out, every song whose copy is an MP3 the job makes is measured in its turn, alongside the
// conversions, each from its own decoding: its gain depends on it alone. Sets found.loudness.
void InTheirTurn(FoundSongs& found);

// The songs whose copies, as decided, come near the ceiling on a peak told from the samples alone.
std::vector<size_t> NearTheCeiling(
    const std::vector<std::optional<media::Loudness>>& measured, const FoundSongs& found);

} // namespace LoudnessPlan
