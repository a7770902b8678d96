/*
 * Decodes songs on several threads to learn their loudness and turns the results into a gain for
 * each copy. Survey picks the songs, has Measure run them through a pool of threads, spreads the
 * results over one slot per present song and lets LoudnessPlan decide; songs that then come near
 * the ceiling go through a second pass with true peaks. The calling thread only waits and reports
 * progress. ExceptionsOf reads found.loudness afterwards, so it belongs after the gains are
 * decided.
 */
#include "LoudnessSurvey.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "LoudnessPlan.h"
#include "media/SongConverter.h"
#include "platform/Interruption.h"

namespace LoudnessSurvey {

std::optional<std::vector<media::Loudness>> Measure(const media::SongConverter& converter,
    const std::vector<std::string>& songs, bool truePeak, unsigned workers,
    const std::function<void(size_t done)>& done)
{
    std::vector<media::Loudness> measured(songs.size());
    std::atomic<size_t> next = 0;
    size_t finished = 0;
    std::mutex mutex;
    std::condition_variable changed;
    const auto stop = [] { return platform::Interruption::Requested(); };
    const auto work = [&] {
        // The shared counter hands each index to one worker, so no song is decoded twice and a
        // long song does not hold up the others.
        for (size_t index = next++; index < songs.size() && !stop(); index = next++) {
            media::Loudness loudness;
            std::string reason;
            if (converter.Measure(songs[index], truePeak, stop, loudness, reason) != 0) {
                // Drops whatever a failed decoding left behind. The song still counts as finished,
                // or the waiting loop below would never reach its total.
                loudness = {};
            }
            const std::lock_guard lock(mutex);
            measured[index] = std::move(loudness);
            ++finished;
            changed.notify_all();
        }
    };
    {
        // Leaving this block joins the workers, so measured is read afterwards without the mutex.
        // The lock is declared after the threads and thus released before the join; the other way
        // round, a worker waiting for it could never end.
        std::vector<std::jthread> threads;
        const size_t count = std::min<size_t>(std::max(1U, workers), songs.size());
        for (size_t i = 0; i < count; ++i) {
            threads.emplace_back(work);
        }
        // The progress is told here, not by the workers; an interruption is looked for between.
        std::unique_lock lock(mutex);
        size_t told = 0;
        while (told < songs.size() && !stop()) {
            // The timeout is needed because an interruption does not notify the condition.
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished > told; });
            if (finished > told) {
                told = finished;
                // Unlocked so that a slow listener does not hold up the workers. Counts may be
                // skipped: if two songs finish during done(3), the next call is done(5).
                lock.unlock();
                done(told);
                lock.lock();
            }
        }
    }
    if (stop()) {
        return std::nullopt;
    }
    return measured;
}

namespace {

// The songs (indexes of the present ones) measured on every core into measured; false when an
// interruption stopped it.
bool MeasureSongs(const media::SongConverter& converter, const FoundSongs& found, const std::vector<size_t>& songs,
    bool truePeak, std::vector<std::optional<media::Loudness>>& measured, Listener& listener)
{
    std::vector<std::string> paths;
    for (const size_t index : songs) {
        paths.push_back(found.present[index]);
    }
    const auto results = Measure(converter, paths, truePeak, std::thread::hardware_concurrency(),
        [&](size_t done) { listener.Measured(done, paths.size()); });
    if (!results) {
        return false;
    }
    for (size_t i = 0; i < songs.size(); ++i) {
        // Results follow the order of songs, not of found.present: with songs {0, 2, 5}, result 1
        // belongs in slot 2.
        measured[songs[i]] = (*results)[i];
    }
    return true;
}

} // namespace

bool Survey(
    LoudnessMode mode, bool preview, const media::SongConverter& converter, FoundSongs& found, Listener& listener)
{
    if (mode == LoudnessMode::kOff) {
        return true;
    }
    if (mode == LoudnessMode::kEven && !preview) {
        LoudnessPlan::InTheirTurn(found);
        return true;
    }
    std::vector<size_t> songs;
    for (size_t index = 0; index < found.present.size(); ++index) {
        if (found.Decoded(index) && found.ReadError(index) == 0) {
            songs.push_back(index);
        }
    }
    listener.Measuring(songs.size());
    std::vector<std::optional<media::Loudness>> measured(found.present.size());
    if (!MeasureSongs(converter, found, songs, LoudnessPlan::MeasuresTruePeaks(mode), measured, listener)) {
        return false;
    }
    LoudnessPlan::Decide(mode, measured, found);
    // Evened out, the true peak matters only where a copy comes near the ceiling.
    if (const std::vector<size_t> near = LoudnessPlan::NearTheCeiling(measured, found); !near.empty()) {
        if (!MeasureSongs(converter, found, near, true, measured, listener)) {
            return false;
        }
        // Decides afresh for all songs, now that the second pass has replaced some measurements.
        LoudnessPlan::Decide(mode, measured, found);
    }
    listener.SurveyDone();
    return true;
}

Exceptions ExceptionsOf(
    const FoundSongs& found, const std::vector<std::string>& notMeasured, const std::vector<std::string>& setQuieter)
{
    const std::unordered_set<std::string> quieter(setQuieter.begin(), setQuieter.end());
    const std::unordered_set<std::string> unmeasured(notMeasured.begin(), notMeasured.end());
    Exceptions exceptions;
    for (size_t index = 0; index < found.loudness.size(); ++index) {
        const SongLoudness& song = found.loudness[index];
        const std::string& path = found.present[index];
        // A song left to its turn has no measurement to judge by here, so it counts only if
        // notMeasured names it.
        if ((!song.inTurn && !song.method.empty() && !song.measured) || unmeasured.contains(path)) {
            exceptions.unmeasured.push_back(path);
        }
        if (song.lowered || quieter.contains(path)) {
            exceptions.lowered.push_back(path);
        }
    }
    return exceptions;
}

} // namespace LoudnessSurvey
