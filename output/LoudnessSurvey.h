#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "FoundSongs.h"
#include "media/Loudness.h"

namespace media {
class SongConverter;
}

// Measures the loudness of the songs whose copies the job makes as MP3s, on every core, before
// any copy is made: a song's gain may depend on all the others (an album's), and an update keeps
// only copies made with the gain they would get now.
namespace LoudnessSurvey {

// Per present song, its measurement where its copy is an MP3 the job makes; nothing for the others.
// done is told, on the calling thread, how many songs are measured so far, of how many. Nothing at
// all when an interruption stopped it.
std::optional<std::vector<std::optional<media::Loudness>>> Measure(const media::SongConverter& converter,
    const FoundSongs& found, unsigned workers, const std::function<void(size_t done, size_t of)>& done);

} // namespace LoudnessSurvey
