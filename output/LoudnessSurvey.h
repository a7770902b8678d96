#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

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

} // namespace LoudnessSurvey
