#include "LoudnessSurvey.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "media/SongConverter.h"
#include "platform/Interruption.h"

namespace LoudnessSurvey {

std::optional<std::vector<std::optional<media::Loudness>>> Measure(const media::SongConverter& converter,
    const FoundSongs& found, unsigned workers, const std::function<void(size_t done, size_t of)>& done)
{
    std::vector<size_t> wanted;
    for (size_t index = 0; index < found.present.size(); ++index) {
        if (found.Converts(index) && found.ReadError(index) == 0) {
            wanted.push_back(index);
        }
    }
    std::vector<std::optional<media::Loudness>> measured(found.present.size());
    std::atomic<size_t> next = 0;
    size_t finished = 0;
    std::mutex mutex;
    std::condition_variable changed;
    const auto stop = [] { return platform::Interruption::Requested(); };
    const auto work = [&] {
        for (size_t turn = next++; turn < wanted.size() && !stop(); turn = next++) {
            const size_t index = wanted[turn];
            media::Loudness loudness;
            std::string reason;
            // A song that cannot be decoded keeps its level; its copy fails in its turn, or is
            // made as it is.
            if (converter.Measure(found.present[index], stop, loudness, reason) != 0) {
                loudness = {};
            }
            const std::lock_guard lock(mutex);
            measured[index] = std::move(loudness);
            ++finished;
            changed.notify_all();
        }
    };
    {
        std::vector<std::jthread> threads;
        const size_t count = std::min<size_t>(std::max(1U, workers), wanted.size());
        for (size_t i = 0; i < count; ++i) {
            threads.emplace_back(work);
        }
        std::unique_lock lock(mutex);
        size_t told = 0;
        while (told < wanted.size() && !stop()) {
            changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return finished > told; });
            if (finished > told) {
                told = finished;
                lock.unlock();
                done(told, wanted.size());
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
