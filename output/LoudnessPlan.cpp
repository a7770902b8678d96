/*
 * Turns loudness measurements into what each present song's copy gets: ReplayGain tags, or a gain
 * that brings it to the reference level, plus the method text that tells how the copy was made.
 * Decide handles songs measured beforehand, while InTheirTurn only marks the readable songs that
 * are decoded, and Even settles one song from its measurement. Decide and InTheirTurn each replace
 * the whole of found.loudness, so the later call wins. Entries go by the song's index, and a song
 * that gets nothing still keeps its place.
 */
#include "LoudnessPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "media/Mp3GainSteps.h"

namespace LoudnessPlan {

namespace {

using media::Loudness;

// As taggers write them: "-3.52 dB" and "0.988553".
std::string GainText(double db)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f dB", db);
    return text;
}

std::string PeakText(double peak)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", peak);
    return text;
}

void Tag(SongLoudness& song, const Loudness& loudness, std::optional<double> albumLufs, double albumPeak)
{
    song.gainDb = Loudness::kReferenceLufs - loudness.lufs;
    // Without an album loudness the track's own stands in, so both gains are then equal.
    const std::string albumGain = GainText(Loudness::kReferenceLufs - albumLufs.value_or(loudness.lufs));
    song.level.tags
        = {{"REPLAYGAIN_TRACK_GAIN", GainText(song.gainDb)}, {"REPLAYGAIN_TRACK_PEAK", PeakText(loudness.Peak())},
            {"REPLAYGAIN_ALBUM_GAIN", albumGain}, {"REPLAYGAIN_ALBUM_PEAK", PeakText(albumPeak)}};
    song.method = " replaygain";
    // The values go into the method in tag order, each cut at its first blank: "-3.52 dB" adds
    // "-3.52", while a peak has no blank and goes in whole. A new album gain or peak thus changes
    // the method of each tagged song.
    for (const auto& [field, value] : song.level.tags) {
        song.method += ' ' + value.substr(0, value.find(' '));
    }
}

// A converted song: its own gain, lowered where its true peak (with room for the encoder) would
// pass the ceiling.
void EvenConverted(SongLoudness& song, const Loudness& loudness)
{
    const double trackGain = Loudness::kReferenceLufs - loudness.lufs;
    // The most gain the peak allows: with 2 dB of room left and a track gain of 5 dB, the song
    // gets 2 dB and counts as lowered.
    const double highest = Loudness::kCeilingDbtp - kEncoderHeadroomDb - loudness.PeakDb();
    song.gainDb = std::min(trackGain, highest);
    song.lowered = song.gainDb < trackGain;
    song.level.gainDb = song.gainDb;
    song.level.peakDb = loudness.PeakDb() + song.gainDb;
}

// A copied MP3: the whole steps nearest its gain, fewer where its true peak, which moves with them
// exactly, would pass the ceiling.
void EvenMp3(SongLoudness& song, const Loudness& loudness)
{
    const double trackGain = Loudness::kReferenceLufs - loudness.lufs;
    const int nearest = static_cast<int>(std::lround(trackGain / media::Mp3GainSteps::kStepDb));
    int steps = nearest;
    // If the peak passes the ceiling at 3 and 2 steps but not at 1, a nearest of 3 ends as 1.
    // Rounding alone doesn't count as lowered, since the result is compared with the nearest step.
    while (loudness.PeakDb() + steps * media::Mp3GainSteps::kStepDb > Loudness::kCeilingDbtp && steps > -255) {
        --steps;
    }
    song.lowered = steps < nearest;
    song.gainDb = steps * media::Mp3GainSteps::kStepDb;
    song.level.gainSteps = steps;
    song.level.peakDb = loudness.PeakDb() + song.gainDb;
}

} // namespace

// An unchanged song gets the same gain again: the mode alone names how its copy was made.
const char* const kEvenMethod = " level even";

SongLoudness Even(const Loudness& loudness, bool mp3)
{
    SongLoudness song;
    // Set before the early return, so a song without a usable measurement still carries the mode's
    // method, but no gain.
    song.method = kEvenMethod;
    song.measured = loudness.measured;
    if (!loudness.measured) {
        return song;
    }
    song.lufs = loudness.lufs;
    song.peakDb = loudness.PeakDb();
    if (mp3) {
        EvenMp3(song, loudness);
    } else {
        EvenConverted(song, loudness);
    }
    return song;
}

bool NearTheCeiling(const SongLoudness& song, const Loudness& loudness)
{
    return song.measured && !loudness.truePeakMeasured
        && song.level.peakDb > Loudness::kCeilingDbtp - kInterSampleMarginDb;
}

void InTheirTurn(FoundSongs& found)
{
    found.loudness.assign(found.present.size(), {});
    for (size_t index = 0; index < found.present.size(); ++index) {
        if (found.Decoded(index) && found.ReadError(index) == 0) {
            found.loudness[index].method = kEvenMethod;
            found.loudness[index].inTurn = true;
        }
    }
}

void Decide(LoudnessMode mode, const std::vector<std::optional<Loudness>>& measured, FoundSongs& found)
{
    found.loudness.clear();
    if (mode == LoudnessMode::kOff) {
        return;
    }
    std::vector<const Loudness*> album;
    double albumPeak = 0;
    // The album holds pointers into measured, which must stay unchanged until Together has run.
    for (const std::optional<Loudness>& song : measured) {
        if (song && song->measured) {
            album.push_back(&*song);
            albumPeak = std::max(albumPeak, song->Peak());
        }
    }
    const std::optional<double> albumLufs = mode == LoudnessMode::kTags ? Loudness::Together(album) : std::nullopt;
    found.loudness.resize(measured.size());
    for (size_t index = 0; index < measured.size(); ++index) {
        SongLoudness& song = found.loudness[index];
        if (!measured[index]) {
            continue;
        }
        const Loudness& loudness = *measured[index];
        if (mode == LoudnessMode::kEven) {
            // Whole steps are for an MP3 that is copied; one that is decoded whole takes the exact
            // gain like other audio.
            song = Even(loudness, found.IsMp3(index) && !found.everyDecoded);
            continue;
        }
        song.measured = loudness.measured;
        if (!loudness.measured) {
            song.method = " replaygain none";
            continue;
        }
        song.lufs = loudness.lufs;
        song.peakDb = loudness.PeakDb();
        Tag(song, loudness, albumLufs, albumPeak);
    }
}

// Runs over found.loudness, so it finds nothing after Decide with kOff; measured must have at
// least as many entries.
std::vector<size_t> NearTheCeiling(const std::vector<std::optional<Loudness>>& measured, const FoundSongs& found)
{
    std::vector<size_t> near;
    for (size_t index = 0; index < found.loudness.size(); ++index) {
        if (measured[index] && NearTheCeiling(found.loudness[index], *measured[index])) {
            near.push_back(index);
        }
    }
    return near;
}

} // namespace LoudnessPlan
