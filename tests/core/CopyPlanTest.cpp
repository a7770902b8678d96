#include "output/CopyPlan.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include "output/FolderSnapshot.h"
#include "output/OutputPlanner.h"
#include "platform/NamePolicy.h"
#include "support/CaseName.h"

namespace {

// An output folder and its earlier job, made in memory: each earlier copy of song X stands as
// "X.mp3" (or where the case says), made at time 100 from a song of 10 bytes at time 50.
struct Folder
{
    CManifest earlier;
    CFolderSnapshot snapshot;

    Folder& Copy(const std::string& song, const std::string& name, std::vector<std::string> formerPlaces = {})
    {
        CManifest::Copy copy;
        copy.name = name;
        copy.song = "/music/" + song;
        copy.copySize = 10;
        copy.copyModified = {100, 0};
        copy.songSize = 10;
        copy.songModified = {50, 0};
        copy.formerPlaces = std::move(formerPlaces);
        earlier.copies.push_back(copy);
        return Stands(name, 10, 100);
    }
    Folder& Stands(const std::string& name, unsigned long long size = 10, time_t modified = 100)
    {
        if (const size_t slash = name.rfind('/'); slash != std::string::npos && !snapshot.Find(name.substr(0, slash))) {
            snapshot.Add({name.substr(0, slash), CFolderSnapshot::Entry::Kind::kFolder});
        }
        snapshot.Add({name, CFolderSnapshot::Entry::Kind::kFile, size, {modified, 0}});
        return *this;
    }
};

// The songs of the new playlist, in order: unchanged (time 50) unless named with a "*".
FoundSongs Songs(const std::vector<std::string>& names)
{
    FoundSongs found;
    for (std::string name : names) {
        const bool changed = name.ends_with('*');
        if (changed) {
            name.pop_back();
        }
        found.present.push_back("/music/" + name);
        found.files.push_back({10, 0644, {changed ? 60 : 50, 0}, 1});
    }
    return found;
}

CCopyPlan PlanOf(const FoundSongs& found, const Folder& folder, int renumber = 0)
{
    OutputSettings settings;
    settings.split = false;
    settings.renumberMethod = renumber;
    return CCopyPlan(found, "T/", settings, folder.earlier, folder.snapshot, platform::NamePolicy());
}

// The job's plan of an update of the folder, whose file system hands out room in blocks of 10 bytes
// and has free bytes left.
JobPlan UpdateOf(Folder& folder, const std::vector<std::string>& songs, unsigned long long free, int renumber = 3)
{
    folder.snapshot.exists = true;
    folder.snapshot.roomKnown = true;
    folder.snapshot.blockSize = 10;
    folder.snapshot.freeBytes = free;
    folder.snapshot.manifestText = folder.earlier.Text();
    JobPlan job;
    job.target = "T/";
    job.songs = Songs(songs);
    OutputSettings settings;
    settings.split = false;
    settings.renumberMethod = renumber;
    settings.update = true;
    COutputPlanner::Decide(settings, "Road", folder.snapshot, platform::NamePolicy(), job);
    return job;
}

// One rule of the planner per row: the songs, the folder, and what the plan must say.
struct PlanCase
{
    const char* name;
    std::function<void(Folder&, FoundSongs&)> make;
    std::function<void(const CCopyPlan&)> check;
};

class PlanRules : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(PlanRules, Hold)
{
    Folder folder;
    FoundSongs found;
    GetParam().make(folder, found);
    GetParam().check(PlanOf(found, folder));
}

using Action = PlannedSong::Action;

INSTANTIATE_TEST_SUITE_P(Cases, PlanRules,
    ::testing::Values(
        // Two songs of the same title swap places: each copy moves to the name the other's copy
        // holds, so both wait aside first.
        PlanCase {"restaged_when_another_song_takes_its_place",
            [](Folder& f, FoundSongs& s) {
                f.Copy("x/s.mp3", "s.mp3").Copy("y/s.mp3", "s (2).mp3");
                s = Songs({"y/s.mp3", "x/s.mp3"});
            },
            [](const CCopyPlan& p) {
                EXPECT_EQ(p.songs[0].action, Action::kRename);
                EXPECT_EQ(p.songs[0].name, "s.mp3");
                EXPECT_TRUE(p.songs[0].restaged);
                EXPECT_TRUE(p.songs[1].restaged);
            }},
        // A new song takes the name a kept copy leaves (its song gone from the playlist's head): the
        // kept copy waits aside before the new one is made, or the new one would land on it.
        PlanCase {"restaged_when_a_new_song_takes_its_name",
            [](Folder& f, FoundSongs& s) {
                f.Copy("x/s.mp3", "s.mp3").Copy("y/s.mp3", "s (2).mp3");
                s = Songs({"z/s.mp3", "x/s.mp3"});
            },
            [](const CCopyPlan& p) {
                EXPECT_EQ(p.songs[0].action, Action::kCopy);
                EXPECT_EQ(p.songs[0].name, "s.mp3");
                EXPECT_EQ(p.songs[1].action, Action::kRename);
                EXPECT_EQ(p.songs[1].from, "s.mp3");
                EXPECT_TRUE(p.songs[1].restaged);
            }},
        // FAT keeps a file's time to two seconds (and its FUSE driver rounds it as it writes): a copy
        // whose time is a second off its record is the same copy; three seconds off, a changed one.
        PlanCase {"time_a_second_off_is_the_same_copy",
            [](Folder& f, FoundSongs& s) {
                f.Copy("a.mp3", "a.mp3").earlier.copies.back().copyModified = {99, 0};
                s = Songs({"a.mp3"});
            },
            [](const CCopyPlan& p) { EXPECT_EQ(p.songs[0].action, Action::kKeep); }},
        PlanCase {"time_three_seconds_off_is_a_changed_copy",
            [](Folder& f, FoundSongs& s) {
                f.Copy("a.mp3", "a.mp3").earlier.copies.back().copyModified = {97, 0};
                s = Songs({"a.mp3"});
            },
            [](const CCopyPlan& p) { EXPECT_EQ(p.songs[0].action, Action::kCopy); }},
        // A song changed since: its new copy replaces the earlier one under the same name in one step.
        PlanCase {"changed_song_is_replaced_in_place",
            [](Folder& f, FoundSongs& s) {
                f.Copy("a.mp3", "a.mp3");
                s = Songs({"a.mp3*"});
            },
            [](const CCopyPlan& p) {
                EXPECT_EQ(p.songs[0].action, Action::kCopy);
                EXPECT_TRUE(p.removals.empty());
            }},
        // Changed songs whose earlier copies stand where the other's new copy goes wait aside until
        // their own new copies stand; a song that left the playlist goes at the end, from its place.
        PlanCase {"removal_in_the_way_waits_aside",
            [](Folder& f, FoundSongs& s) {
                f.Copy("x/s.mp3", "s.mp3").Copy("y/s.mp3", "s (2).mp3").Copy("w.mp3", "w.mp3");
                s = Songs({"y/s.mp3*", "x/s.mp3*"});
            },
            [](const CCopyPlan& p) {
                ASSERT_EQ(p.removals.size(), 3U);
                EXPECT_EQ(p.removals[0].replacedBy, 1U);
                EXPECT_TRUE(p.removals[0].staged);
                EXPECT_EQ(p.removals[1].replacedBy, 0U);
                EXPECT_TRUE(p.removals[1].staged);
                EXPECT_EQ(p.removals[2].replacedBy, PlannedRemoval::kNoReplacement);
                EXPECT_FALSE(p.removals[2].staged);
                for (const PlannedRemoval& removal : p.removals) {
                    EXPECT_FALSE(removal.first) << "the room suffices";
                }
            }},
        // The places of a removal are only those that hold the copy as recorded.
        PlanCase {"only_places_holding_the_copy_are_removed",
            [](Folder& f, FoundSongs& s) {
                f.Copy("a.mp3", "a.mp3").Copy("b.mp3", "b.mp3", {"photo.jpg", "mine/notes.txt", "old_b.mp3"});
                f.Stands("photo.jpg", 5000, 100).Stands("mine/notes.txt", 10, 99999).Stands("old_b.mp3");
                s = Songs({"a.mp3"});
            },
            [](const CCopyPlan& p) {
                ASSERT_EQ(p.removals.size(), 1U);
                EXPECT_EQ(p.removals[0].places, (std::vector<std::string> {"b.mp3", "old_b.mp3"}));
                EXPECT_EQ(p.removals[0].replacedBy, PlannedRemoval::kNoReplacement);
            }},
        // An earlier copy recorded at a place where a kept copy stands is never removed there.
        PlanCase {"a_kept_copys_place_is_never_removed",
            [](Folder& f, FoundSongs& s) {
                f.Copy("a.mp3", "a.mp3").Copy("a.mp3", "a (2).mp3", {"a.mp3"});
                s = Songs({"a.mp3"});
            },
            [](const CCopyPlan& p) {
                EXPECT_EQ(p.songs[0].action, Action::kKeep);
                ASSERT_EQ(p.removals.size(), 1U);
                EXPECT_EQ(p.removals[0].places, std::vector<std::string> {"a (2).mp3"});
            }},
        // A song the playlist names but that is missing now keeps its earlier copy where it stands.
        PlanCase {"missing_song_keeps_its_copy",
            [](Folder& f, FoundSongs& s) {
                f.Copy("a.mp3", "a.mp3").Copy("b.mp3", "b.mp3");
                s = Songs({"a.mp3"});
                s.missingPaths = {"/music/b.mp3"};
            },
            [](const CCopyPlan& p) {
                EXPECT_TRUE(p.removals.empty());
                EXPECT_EQ(p.keptMissing, std::vector<size_t> {1});
            }}),
    CaseName());

// Removals give their room only where it is short without them: then as many go first as the room
// demands, in their order, and no more.
TEST(PlanRoom, RemovalsGoFirstOnlyAsTheRoomDemands)
{
    Folder folder;
    folder.Copy("a.mp3", "1_a.mp3").Copy("b.mp3", "2_b.mp3").Copy("c.mp3", "3_c.mp3");

    JobPlan job = UpdateOf(folder, {"d.mp3", "e.mp3"}, 20);
    ASSERT_TRUE(job.updates);
    EXPECT_TRUE(job.room.Enough());
    EXPECT_EQ(std::count_if(job.copies->removals.begin(), job.copies->removals.end(),
                  [](const PlannedRemoval& removal) { return removal.first; }),
        0);

    job = UpdateOf(folder, {"d.mp3", "e.mp3"}, 5);
    EXPECT_TRUE(job.room.Enough());
    EXPECT_EQ(job.room.free, 25U);
    EXPECT_TRUE(job.copies->removals[0].first);
    EXPECT_TRUE(job.copies->removals[1].first);
    EXPECT_FALSE(job.copies->removals[2].first);

    job = UpdateOf(folder, {"d.mp3", "e.mp3", "f.mp3", "g.mp3"}, 5);
    EXPECT_FALSE(job.room.Enough()) << "40 bytes wanted, 35 free with every removal";
}

// A song's new copy that replaces its earlier one under the same name gives that room back as it is
// named: a stick that holds the earlier copies needs room for only the largest of them besides.
TEST(PlanRoom, CopiesReplacedInPlaceNeedRoomForOneMore)
{
    Folder folder;
    folder.Copy("a.mp3", "a.mp3").Copy("b.mp3", "b.mp3").Copy("c.mp3", "c.mp3");
    const JobPlan job = UpdateOf(folder, {"a.mp3*", "b.mp3*", "c.mp3*"}, 15, 0);
    ASSERT_TRUE(job.updates);
    EXPECT_TRUE(job.copies->removals.empty());
    EXPECT_EQ(job.room.needed, 30U);
    EXPECT_EQ(job.room.free, 35U) << "15 free and 20 given back: all but the largest earlier copy";
    EXPECT_TRUE(job.room.Enough());
}

// For a player that wants its tags, an MP3 song is copied with new tags: it needs its own size and
// room for the tags, not what an MP3 of its guessed duration at the highest bitrate could take;
// other audio converted still does.
TEST(PlanRoom, RetaggedMp3sNeedTheirOwnSize)
{
    FoundSongs found = Songs({"a.mp3", "b.flac"});
    found.files[0].size = 1 << 20;
    found.conversions = {std::optional<double>(600.0), std::optional<double>(600.0)};
    found.mp3 = {true, false};
    found.namedAsMp3 = {false, false};
    OutputSettings settings;
    settings.split = false;
    settings.player = *PlayerProfile::Named("stick", "");
    const CCopyPlan plan(found, "T/", settings, std::nullopt, CFolderSnapshot(), platform::NamePolicy());
    EXPECT_EQ(plan.MostBytes(plan.songs[0], found), (1U << 20) + 256U * 1024);
    EXPECT_EQ(plan.MostBytes(plan.songs[1], found), 600U * 320 * 1000 / 8 + 256 * 1024);
    EXPECT_EQ(plan.LikelyBytes(plan.songs[0], found), (1U << 20) + 256U * 1024);
}

// The erase question names what no job made: a foreign folder by its name only, though what it
// holds counts; the job's own copies and temporaries never.
TEST(ForeignEntries, AFolderIsNamedAndWhatItHoldsCounted)
{
    Folder folder;
    folder.Copy("a.mp3", "1/a.mp3");
    folder.snapshot.Add({"mine", CFolderSnapshot::Entry::Kind::kFolder});
    folder.Stands("mine/a.txt").Stands("mine/b.txt").Stands(".zobrel-partial/x").Stands("1/.zobrel-update-1/3");
    folder.earlier.folders = {"1"};
    const CManifest::Foreign foreign = folder.earlier.ForeignEntries(folder.snapshot);
    EXPECT_EQ(foreign.firstNames, std::vector<std::string> {"mine"});
    EXPECT_EQ(foreign.files, 2U);
    EXPECT_EQ(foreign.folders, 1U);
}

} // namespace
