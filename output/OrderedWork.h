#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Work on items 0 to count - 1 on several threads, ahead of one taker who takes the results in
// their order. Workers stay at most `ahead` items beyond the next to take, which bounds what the
// results hold; a worker that waits for room is woken once half of it is free again, so that short
// items do not cost a wake-up each. Going, it stops the work in progress (its stop turns true),
// waits for it, and hands every result not taken to discard.
template <typename Result>
class COrderedWork
{
public:
    using Work = std::function<Result(size_t index, const std::function<bool()>& stop)>;
    using Discard = std::function<void(Result&)>;

    COrderedWork(size_t count, size_t ahead, unsigned workers, Work work, Discard discard)
        : m_work(std::move(work))
        , m_discard(std::move(discard))
        , m_results(count)
        , m_ahead(std::max<size_t>(1, ahead))
    {
        const size_t threads = std::min<size_t>(std::max(1U, workers), count);
        for (size_t i = 0; i < threads; ++i) {
            m_workers.emplace_back([this] { Run(); });
        }
    }

    ~COrderedWork()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_roomFreed.notify_all();
        m_workers.clear(); // joins
        for (std::optional<Result>& result : m_results) {
            if (result) {
                m_discard(*result);
            }
        }
    }

    COrderedWork(const COrderedWork&) = delete;
    COrderedWork& operator=(const COrderedWork&) = delete;

    // The result of the item, waited for; the items before it that were not taken are discarded.
    Result Take(size_t index)
    {
        std::unique_lock lock(m_mutex);
        for (; m_nextToTake < index; ++m_nextToTake) {
            WaitFor(m_nextToTake, lock);
            m_discard(*m_results[m_nextToTake]);
            m_results[m_nextToTake].reset();
        }
        WaitFor(index, lock);
        Result result = std::move(*m_results[index]);
        m_results[index].reset();
        m_nextToTake = index + 1;
        const bool wake
            = m_waitingForRoom > 0 && m_nextToStart + std::max<size_t>(1, m_ahead / 2) <= m_nextToTake + m_ahead;
        lock.unlock();
        if (wake) {
            m_roomFreed.notify_all();
        }
        return result;
    }

private:
    // Waits for the item's result. A taker that skipped items may wait for one that no worker has
    // started yet, while the workers wait for the room that the skipping made: they get it first.
    void WaitFor(size_t index, std::unique_lock<std::mutex>& lock)
    {
        if (!m_results[index] && m_waitingForRoom > 0 && m_nextToStart < m_nextToTake + m_ahead) {
            m_roomFreed.notify_all();
        }
        m_resultReady.wait(lock, [&] { return m_results[index].has_value(); });
    }

    // Each worker takes the next item not yet started, as long as it is not too far ahead.
    void Run()
    {
        const auto stop = [this] { return m_stopping.load(); };
        std::unique_lock lock(m_mutex);
        while (true) {
            ++m_waitingForRoom;
            m_roomFreed.wait(lock, [&] {
                return m_stopping || m_nextToStart >= m_results.size() || m_nextToStart < m_nextToTake + m_ahead;
            });
            --m_waitingForRoom;
            if (m_stopping || m_nextToStart >= m_results.size()) {
                return;
            }
            const size_t index = m_nextToStart++;
            lock.unlock();
            Result result = m_work(index, stop);
            lock.lock();
            m_results[index] = std::move(result);
            m_resultReady.notify_one(); // the taker; costs nothing while it does not wait
        }
    }

    const Work m_work;
    const Discard m_discard;
    std::vector<std::optional<Result>> m_results;
    const size_t m_ahead;
    size_t m_nextToStart = 0;
    size_t m_nextToTake = 0;
    std::atomic<bool> m_stopping = false;
    size_t m_waitingForRoom = 0;
    std::mutex m_mutex;
    std::condition_variable m_resultReady;
    std::condition_variable m_roomFreed;
    std::vector<std::jthread> m_workers; // last: they end before the members they use go
};
