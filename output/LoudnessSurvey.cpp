/*
 * Workers draw song indexes from one shared counter and store each result at its song's place
 * under a mutex, so the order of finishing does not matter. The calling thread meanwhile waits for
 * the count of finished songs to grow and reports it.
 */
#include "LoudnessSurvey.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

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
        for (size_t index = next++; index < songs.size() && !stop(); index = next++) {
            media::Loudness loudness;
            std::string reason;
            if (converter.Measure(songs[index], truePeak, stop, loudness, reason) != 0) {
                loudness = {};
            }
            const std::lock_guard lock(mutex);
            measured[index] = std::move(loudness);
            ++finished;
            changed.notify_all();
        }
    };
    {
        // Leaving this block joins the workers, so measured is complete before it is returned. The
        // lock is declared after the threads and thus released first; held during the join, it
        // would block workers that store a result.
        std::vector<std::jthread> threads;
        const size_t count = std::min<size_t>(std::max(1U, workers), songs.size());
        for (size_t i = 0; i < count; ++i) {
            threads.emplace_back(work);
        }
        // The progress is told here, not by the workers; an interruption is looked for between.
        std::unique_lock lock(mutex);
        size_t told = 0;
        while (told < songs.size() && !stop()) {
            // The timeout lets the loop notice an interruption, which does not signal this
            // condition.
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished > told; });
            if (finished > told) {
                told = finished;
                // Unlocked so that a slow done does not hold up the workers.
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

} // namespace LoudnessSurvey
