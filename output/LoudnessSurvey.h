#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FoundSongs.h"
#include "SongLoudness.h"
#include "media/Loudness.h"

namespace media {
class SongConverter;
}

// Measures the loudness of songs on every core, before any copy is made: a song's gain may depend
// on all the others (an album's), and an update keeps only copies made with the gain they would
// get now.
namespace LoudnessSurvey {

// Each song's measurement, in the order given (a song that cannot be decoded is not measured: its
// copy keeps its level, and fails in its turn or is made as it is); with truePeak, true peaks too.
// done is told, on the calling thread, how many songs are measured so far. Nothing at all when an
// interruption stopped it.
std::optional<std::vector<media::Loudness>> Measure(const media::SongConverter& converter,
    const std::vector<std::string>& songs, bool truePeak, unsigned workers,
    const std::function<void(size_t done)>& done);

// What a survey tells as it goes: how many songs it measures, how many are done, and its end.
class Listener
{
public:
    virtual ~Listener() = default;
    virtual void Measuring(size_t songs) = 0;
    virtual void Measured(size_t done, size_t songs) = 0;
    virtual void SurveyDone() = 0;
};

// Where the job tags loudness (or a preview shows every gain), every song whose copy is an MP3 the
// job makes is measured first, on every core, and its copy's gain decided: the album's gain
// depends on them all. Evened out, each song's gain is its own, and the job measures it in its
// turn, alongside the conversions: only the preview, which shows every gain, measures them all
// first. Sets found.loudness; false when an interruption stopped it.
bool Survey(
    LoudnessMode mode, bool preview, const media::SongConverter& converter, FoundSongs& found, Listener& listener);

// The songs whose level the job could not set as it sets the others': those not measured, and
// those set quieter than the reference for their peaks. Songs evened out in their turn were
// told of as they were copied (notMeasured, setQuieter); the others, when they were measured.
struct Exceptions
{
    std::vector<std::string> unmeasured;
    std::vector<std::string> lowered;
};
Exceptions ExceptionsOf(
    const FoundSongs& found, const std::vector<std::string>& notMeasured, const std::vector<std::string>& setQuieter);

} // namespace LoudnessSurvey
