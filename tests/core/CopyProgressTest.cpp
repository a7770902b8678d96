#include "output/CopyProgress.h"

#include <gtest/gtest.h>

namespace {

constexpr unsigned long long kMiB = 1 << 20;

// The share moves as soon as the song under way is copied into its file, before the disk has it,
// and is whole only once the disk has every byte.
TEST(CopyProgress, ShareCountsTheSongUnderWayAndTheDisk)
{
    struct Row
    {
        CopyProgress progress;
        double share;
    };
    const Row rows[] = {
        {{0, 4, 0, 64 * kMiB, 0}, 0.0},
        {{0, 4, 0, 64 * kMiB, 16 * kMiB}, 0.125},        // the first chunk of the first song copied
        {{1, 4, 16 * kMiB, 64 * kMiB, 16 * kMiB}, 0.25}, // on the disk too
        {{4, 4, 32 * kMiB, 64 * kMiB, 64 * kMiB}, 0.75}, // every song copied, the disk still writing
        {{4, 4, 64 * kMiB, 64 * kMiB, 64 * kMiB}, 1.0},  // all on the disk
        {{4, 4, 80 * kMiB, 64 * kMiB, 0}, 1.0},          // more than planned (a song grew): never past whole
        {{1, 4, 0, 0, 0}, 0.25},                         // no bytes to write: the songs
        {{0, 0, 0, 0, 0}, 1.0},
    };
    for (const Row& row : rows) {
        EXPECT_DOUBLE_EQ(row.progress.Share(), row.share)
            << row.progress.songsDone << " " << row.progress.bytesOnDisk << " " << row.progress.bytesTaken;
    }
}

} // namespace
