#include "output/OrderedWork.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <thread>

// A taker that skips past every item the workers had room to start (many songs in a row that fail
// before their turns) still gets the item it asks for: the workers that wait for room start again.
TEST(OrderedWork, TakerThatSkipsPastTheStartedItemsGetsTheOneItAsksFor)
{
    std::atomic<size_t> started = 0;
    COrderedWork<size_t> work(
        20, 2, 1,
        [&](size_t index, const std::function<bool()>&) {
            ++started;
            return index;
        },
        [](size_t&) {});
    // Until the worker made its two items and waits for room.
    for (int wait = 0; wait < 1000 && started < 2; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(started, 2U);

    std::future<size_t> taken = std::async(std::launch::async, [&] { return work.Take(10); });
    if (taken.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        ADD_FAILURE() << "the taker waits for an item that no worker starts";
        std::_Exit(1); // it would wait for ever, and the test with it
    }
    EXPECT_EQ(taken.get(), 10U);
    EXPECT_EQ(work.Take(11), 11U);
}
