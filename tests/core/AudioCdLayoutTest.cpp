#include "disc/AudioCdLayout.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace AudioCdLayout;

constexpr unsigned long long kSecond = 44100;

// With gaps, each song starts on a sector of its own, two seconds of silence after the end of the
// last one's sector; without, each starts on the sector where its first sample lies, the samples
// end to end.
TEST(AudioCdLayout, TracksStartOnSectorsWithGapsOrEndToEnd)
{
    const std::vector<unsigned long long> songs = {10 * kSecond + 1, 20 * kSecond, 5 * kSecond + 100};
    size_t tooLong = 0;
    const auto gapped = Split(songs, true, SectorsOf(80), tooLong);
    ASSERT_TRUE(gapped && gapped->size() == 1);
    const Disc& disc = gapped->front();
    ASSERT_EQ(disc.tracks.size(), 3U);
    EXPECT_EQ(disc.tracks[0].gap, 0U);
    EXPECT_EQ(disc.tracks[0].start, 0U);
    EXPECT_EQ(disc.tracks[1].gap, 751U); // 750 sectors and one sample
    EXPECT_EQ(disc.tracks[1].start, 901U);
    EXPECT_EQ(disc.tracks[2].gap, 901U + 1500U);
    EXPECT_EQ(disc.tracks[2].start, 901U + 1500U + 150U);
    EXPECT_EQ(disc.sectors, 901U + 1500U + 150U + 376U);

    const auto abutting = Split(songs, false, SectorsOf(80), tooLong);
    ASSERT_TRUE(abutting && abutting->size() == 1);
    const Disc& end = abutting->front();
    EXPECT_EQ(end.tracks[1].gap, end.tracks[1].start);
    EXPECT_EQ(end.tracks[1].start, (10 * kSecond + 1) / 588);
    EXPECT_EQ(end.tracks[2].start, (30 * kSecond + 1) / 588);
    EXPECT_EQ(end.sectors, (35 * kSecond + 101 + 587) / 588);
}

// A long playlist goes over discs in playlist order, each within its minutes less three seconds and
// 99 tracks; a song longer than a disc is refused before anything.
TEST(AudioCdLayout, LongPlaylistsSplitAndTooLongSongsRefused)
{
    struct Case
    {
        std::vector<unsigned long long> songs;
        int minutes;
        std::vector<size_t> tracksPerDisc; // empty: refused
        size_t tooLong;
    };
    const std::vector<Case> cases = {
        {std::vector<unsigned long long>(25, 4 * 60 * kSecond), 80, {19, 6}, 0}, // 100 minutes
        {std::vector<unsigned long long>(25, 4 * 60 * kSecond), 74, {18, 7}, 0},
        {std::vector<unsigned long long>(100, kSecond), 80, {99, 1}, 0}, {{60 * kSecond, 81 * 60 * kSecond}, 80, {}, 1},
        {{79 * 60 * kSecond + 57 * kSecond}, 80, {1}, 0}, // exactly a disc
    };
    for (const Case& test : cases) {
        size_t tooLong = 99;
        const auto discs = Split(test.songs, true, SectorsOf(test.minutes), tooLong);
        if (test.tracksPerDisc.empty()) {
            EXPECT_FALSE(discs);
            EXPECT_EQ(tooLong, test.tooLong);
            continue;
        }
        ASSERT_TRUE(discs);
        std::vector<size_t> counts;
        size_t next = 0;
        for (const Disc& disc : *discs) {
            counts.push_back(disc.tracks.size());
            EXPECT_EQ(disc.first, next);
            next += disc.tracks.size();
            EXPECT_LE(disc.sectors, SectorsOf(test.minutes));
        }
        EXPECT_EQ(counts, test.tracksPerDisc) << test.songs.size() << " songs, " << test.minutes << " minutes";
    }
    EXPECT_EQ(SectorsOf(80), 359775U);
}

// The sheet that burners and splitters read: the disc's and each track's title and performer, the
// image, each track's indexes; texts in Latin-1, other scripts in plain letters, no quotes.
TEST(AudioCdLayout, CueSheetNamesTracksAndIndexes)
{
    size_t tooLong = 0;
    const auto discs = Split({3 * kSecond, 2 * kSecond}, true, SectorsOf(80), tooLong);
    ASSERT_TRUE(discs);
    const std::string sheet = CueSheet(discs->front(), "Road.bin", "Road", "Various Artists",
        {"Caf\xC3\xA9 \"Noir\"", "\xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C"}, {"Band", "Ensemble"});
    EXPECT_EQ(sheet,
        "TITLE \"Road\"\n"
        "PERFORMER \"Various Artists\"\n"
        "FILE \"Road.bin\" BINARY\n"
        "  TRACK 01 AUDIO\n"
        "    TITLE \"Caf\xE9 'Noir'\"\n"
        "    PERFORMER \"Band\"\n"
        "    INDEX 01 00:00:00\n"
        "  TRACK 02 AUDIO\n"
        "    TITLE \"Zizn'\"\n"
        "    PERFORMER \"Ensemble\"\n"
        "    INDEX 00 00:03:00\n"
        "    INDEX 01 00:05:00\n");
    EXPECT_EQ(Msf(4 * 60 * 75 + 13 * 75 + 74), "04:13:74");
    EXPECT_EQ(CdText(std::string(200, 'a')).size(), 80U);
}

} // namespace
