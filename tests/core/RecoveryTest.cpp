#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <thread>

#include "support/AudioMaker.h"
#include "support/FatMount.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFinished = "We're finnish. (Suomi anyone?)";

// The names below a folder, hidden ones too.
std::vector<std::string> AllBelow(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(fs::relative(entry.path(), folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The real program, killed or failed at a step, and the next run after it, on a FAT stick as
// players have: the next run ends as it would have, without a question and with nothing left over.
class RecoveryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
        m_mount = std::make_unique<FatMount>(m_temp / "fat.img", m_stick);
        if (!m_mount->Mounted()) {
            GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
        }
    }

    // Songs of a few kilobytes each, distinct by their bytes, and the playlist of them.
    void Songs(const std::vector<std::string>& names, size_t size = 3000)
    {
        std::string playlist;
        for (const std::string& name : names) {
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i) {
                bytes[i] = static_cast<char>((i * 131 + name[0] + name.size()) % 251);
            }
            m_temp.Write("music/" + name, bytes);
            playlist += "music/" + name + "\n";
        }
        m_temp.Write("Road.m3u", playlist);
    }

    ProgramRun Run(std::vector<std::string> options, const std::string& fault = {}, const std::string& counts = {})
    {
        std::vector<std::string> environment;
        if (!fault.empty()) {
            environment.push_back("ZOBREL_FAULT=" + fault);
        }
        if (!counts.empty()) {
            environment.push_back("ZOBREL_FAULT_COUNT=" + counts);
        }
        std::vector<std::string> arguments = {"--headless", "--target", m_stick + "/Road", "--no-split"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(m_temp / "Road.m3u");
        return ProgramRun::Of(arguments, m_temp / "config", environment);
    }

    // The songs, and their playlist in their order and in the order reversed.
    std::pair<std::string, std::string> PlaylistBothWays(const std::vector<std::string>& names)
    {
        Songs(names);
        std::string backward;
        for (const std::string& name : names) {
            backward = "music/" + name + "\n" + backward;
        }
        return {ReadWholeFile(m_temp / "Road.m3u"), backward};
    }

    // Runs the job clean once (storing the settings), then counts the calls of a run like it.
    std::map<std::string, long> CallsOf(const std::vector<std::string>& options)
    {
        EXPECT_EQ(Run(options).exitStatus, 0);
        const std::string countFile = m_temp / "counts.txt";
        EXPECT_EQ(Run(options, {}, countFile).exitStatus, 0);
        return CallCounts(countFile);
    }

    TempFolder m_temp;
    std::string m_stick = m_temp.MakeFolder("stick");
    std::unique_ptr<FatMount> m_mount;
};

// An erase killed at any removal leaves the folder's manifest until last: the next full run, which
// asks before it erases what is not its own, erases what is left without asking. An image job
// makes no copies and so erases none: killed as it writes its image or clears its scratch folder,
// the next one ends as it would have, with nothing left over.
TEST_F(RecoveryTest, KilledEraseLeavesNothingToAskAbout)
{
    Songs({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3", "f.mp3"});
    const std::vector<std::string> full = {"--no-update", "--write-playlist"};
    const std::vector<std::string> image = {"--image"};
    for (const std::vector<std::string>& options : {full, image}) {
        const std::map<std::string, long> counts = CallsOf(options);
        const bool imageJob = options == image;
        if (!imageJob) {
            ASSERT_GT(counts.at("unlinkat") + counts.at("unlink"), 6);
        }
        const std::vector<const char*> calls = imageJob
            ? std::vector<const char*> {"write", "fsync", "rename", "rmdir", "unlinkat"}
            : std::vector<const char*> {"unlink", "unlinkat", "rmdir"};
        for (const char* call : calls) {
            for (long position = 1; position <= std::min(counts.at(call), 8L); ++position) {
                const std::string fault = std::string(call) + ":" + std::to_string(position) + ":kill";
                SCOPED_TRACE(fault + (imageJob ? " of an image job" : " of a full run"));
                EXPECT_EQ(Run(options, fault).exitStatus, -1) << "not killed";
                const ProgramRun next = Run(options);
                EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
                EXPECT_NE(next.out.find(kFinished), std::string::npos) << next.out;
                for (const std::string& name : AllBelow(m_stick)) {
                    EXPECT_FALSE(name.starts_with(".zobrel-")) << name << " was left over";
                }
            }
        }
    }
}

// A job killed while songs were converted leaves their MP3s in its hidden folder: the next update
// clears them first instead of failing its songs with "File exists".
TEST_F(RecoveryTest, KilledConversionStandsNotInTheNextUpdatesWay)
{
    std::string playlist;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        ASSERT_EQ(
            MakeSong(m_temp / (std::string("music/") + name), {"wav", AV_CODEC_ID_PCM_S16LE, 44100, 2, 0.2, {}}), "");
        playlist += std::string("music/") + name + "\n";
    }
    m_temp.Write("Road.m3u", playlist);
    const std::vector<std::string> options = {"--convert", "--update", "--renumber", "none"};
    EXPECT_EQ(Run(options, "rename:1:kill").exitStatus, -1) << "not killed";
    ASSERT_FALSE(fs::is_empty(m_stick + "/Road/.zobrel-converting")) << "nothing was left to find in the way";
    const ProgramRun next = Run(options);
    EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
    EXPECT_EQ(next.out.find("File exists"), std::string::npos) << next.out;
    EXPECT_EQ(AllBelow(m_stick + "/Road"), (std::vector<std::string> {".zobrel-manifest", "a.mp3", "b.mp3", "c.mp3"}));
}

// The FAT driver refuses names beyond plain letters, and such a song's copy takes its name in plain
// letters: a job killed before it recorded what it made has already named that name as its own,
// and the next full run erases it without asking.
TEST_F(RecoveryTest, PlainLetterNamesOfAKilledJobAreItsOwn)
{
    Songs({"Café.mp3", "Über.mp3", "plain.mp3"});
    const std::vector<std::string> options = {"--no-update", "--renumber", "none"};
    EXPECT_EQ(Run(options, "syncfs:1:kill").exitStatus, -1) << "not killed";
    ASSERT_TRUE(fs::exists(m_stick + "/Road/Cafe.mp3"));
    const ProgramRun next = Run(options);
    EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
    EXPECT_EQ(AllBelow(m_stick + "/Road"),
        (std::vector<std::string> {".zobrel-manifest", "Cafe.mp3", "Uber.mp3", "plain.mp3"}));
}

// This FAT driver answers a write that finds the stick full with EPERM: the job stops as on a full
// disk, once, instead of failing every song that is left with "Operation not permitted".
TEST_F(RecoveryTest, FullStickIsCalledFull)
{
    Songs({"a.mp3", "b.mp3", "c.mp3", "d.mp3"}, 700 * 1024);
    // The user's own file leaves room for about two songs.
    const auto space = fs::space(m_stick);
    std::ofstream(m_stick + "/photos.bin", std::ios::binary) << std::string(space.available - 1500 * 1024, 'p');
    // The room is not known before (statvfs fails once): the disk fills up on the way.
    const ProgramRun run = Run({"--no-update", "--yes"}, "statvfs:1:" + std::to_string(EIO));
    EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
    EXPECT_NE(run.out.find("The disk is full. 2 songs were copied to"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Operation not permitted"), std::string::npos) << run.out;
}

// The same where the copies are made ahead of their turns on every core (MP3s with their tags
// rewritten, or their level changed, and songs converted): the copies made ahead give their room
// to the song in its turn, and the stick is called full only when it is, never a song after song
// "Operation not permitted" (the FAT driver's answer to a write that finds no room).
TEST_F(RecoveryTest, FullStickIsCalledFullWhereCopiesAreMadeAhead)
{
    std::string playlist;
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
        ASSERT_EQ(MakeSong(m_temp / ("music/" + std::string(name) + ".mp3"),
                      {"mp3", AV_CODEC_ID_MP3, 44100, 2, 8.0, {{"title", name}}}),
            "");
        ASSERT_EQ(
            MakeSong(m_temp / ("music/" + std::string(name) + ".flac"), {"flac", AV_CODEC_ID_FLAC, 44100, 2, 8.0, {}}),
            "");
    }
    for (const auto& [option, ending] : {std::pair {"--player=stick", ".mp3"}, std::pair {"--loudness=even", ".mp3"},
             std::pair {"--convert", ".flac"}}) {
        SCOPED_TRACE(option);
        playlist.clear();
        for (const char* name : {"a", "b", "c", "d", "e", "f"}) {
            playlist += "music/" + std::string(name) + ending + "\n";
        }
        m_temp.Write("Road.m3u", playlist);
        // Room for about three of the copies, as a first job makes them.
        fs::remove(m_stick + "/photos.bin");
        ASSERT_EQ(Run({"--no-update", "--yes", "--all-files", option}).exitStatus, 0);
        uintmax_t largest = 0;
        for (const auto& copy : fs::directory_iterator(m_stick + "/Road")) {
            largest = std::max(largest, copy.is_regular_file() ? copy.file_size() : 0);
        }
        fs::remove_all(m_stick + "/Road");
        const auto space = fs::space(m_stick);
        std::ofstream(m_stick + "/photos.bin", std::ios::binary) << std::string(space.available - 3 * largest, 'p');
        const ProgramRun run = Run({"--no-update", "--yes", "--all-files", option}, "statvfs:1:" + std::to_string(EIO));
        EXPECT_EQ(run.exitStatus, 1) << run.out << run.err;
        EXPECT_NE(run.out.find("The disk is full."), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("The disk is full. 0 songs"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("Operation not permitted"), std::string::npos) << run.out;
    }
}

// A stick's update that converts and evens out loudness, killed some way into its songs, is resumed
// by the next one: it keeps the copies that the killed one made before its last checkpoint, and
// ends with what a whole run makes.
TEST_F(RecoveryTest, KilledConvertingUpdateIsResumed)
{
    std::string playlist;
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "music/song" + std::to_string(i) + ".flac";
        ASSERT_EQ(MakeSong(m_temp / name, {"flac", AV_CODEC_ID_FLAC, 44100, 2, 3.0, {{"title", name}}}), "");
        playlist += name + "\n";
    }
    m_temp.Write("Road.m3u", playlist);
    const std::vector<std::string> options = {"--update", "--player=stick", "--convert", "--loudness=even", "--yes"};
    // The first run stores the settings; the calls counted are of a run into an empty folder.
    ASSERT_EQ(Run(options).exitStatus, 0);
    fs::remove_all(m_stick + "/Road");
    ASSERT_EQ(Run(options, {}, m_temp / "counts.txt").exitStatus, 0);
    const long names = CallCounts(m_temp / "counts.txt").at("rename"); // each song's naming, and more
    ASSERT_GE(names, 8);
    const std::vector<std::string> whole = AllBelow(m_stick + "/Road");
    fs::remove_all(m_stick + "/Road");
    std::vector<std::string> arguments = {"--headless", "--target", m_stick + "/Road", "--no-split"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(m_temp / "Road.m3u");
    // Stopped as the third song is named, for longer than a checkpoint waits; killed at the seventh.
    const ProgramRun killed = ProgramRun::Of(arguments, m_temp / "config",
        {"ZOBREL_FAULT=rename:" + std::to_string(names - 5) + ":stop",
            "ZOBREL_FAULT_THEN=rename:" + std::to_string(names - 1) + ":kill"},
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); });
    ASSERT_EQ(killed.exitStatus, -1) << "not killed\n" << killed.out;
    const ProgramRun resumed = Run(options);
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find(" were kept from before."), std::string::npos) << resumed.out;
    EXPECT_EQ(resumed.out.find(", 0 were kept from before."), std::string::npos) << resumed.out;
    EXPECT_EQ(AllBelow(m_stick + "/Road"), whole);
}

// A job that checkpoints on a FAT stick (its manifest written again while the copies are made)
// leaves the copies' entries in playlist order all the same: the order in which players play them.
TEST_F(RecoveryTest, CheckpointsKeepTheCopiesInPlaylistOrder)
{
    std::vector<std::string> names;
    for (const char* name : {"h.mp3", "g.mp3", "f.mp3", "e.mp3", "d.mp3", "c.mp3", "b.mp3", "a.mp3"}) {
        names.emplace_back(name);
    }
    Songs(names, 50000);
    const std::vector<std::string> options = {"--renumber", "none", "--yes"};
    const std::map<std::string, long> counts = CallsOf(options);
    const long names0 = counts.at("rename");
    fs::remove_all(m_stick + "/Road");
    std::vector<std::string> arguments = {"--headless", "--target", m_stick + "/Road", "--no-split"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(m_temp / "Road.m3u");
    // Stopped as the third copy is named, for longer than a checkpoint waits.
    const ProgramRun run = ProgramRun::Of(arguments, m_temp / "config",
        {"ZOBREL_FAULT=rename:" + std::to_string(names0 - 6) + ":stop", "ZOBREL_FAULT_COUNT=" + m_temp / "stopped.txt"},
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); });
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    ASSERT_GT(CallCounts(m_temp / "stopped.txt").at("renameat"), counts.at("renameat")) << "no checkpoint was made";
    std::vector<std::string> listed;
    for (const auto& entry : fs::directory_iterator(m_stick + "/Road")) {
        if (!entry.path().filename().string().starts_with(".")) {
            listed.push_back(entry.path().filename().string());
        }
    }
    EXPECT_EQ(listed, names);
}

// An update that puts a FAT folder's copies in a new order moves them aside and back; killed at any
// of those moves, every song still has a copy whose name a player plays (its extension kept), and
// the next update ends as a whole one.
TEST_F(RecoveryTest, KilledReorderingKeepsEverySongPlayable)
{
    const std::vector<std::string> names = {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"};
    const auto [forward, backward] = PlaylistBothWays(names);
    const std::vector<std::string> options = {"--update", "--renumber", "smart"};
    m_temp.Write("Road.m3u", forward);
    const std::map<std::string, long> counts = CallsOf(options);
    m_temp.Write("Road.m3u", backward);
    ASSERT_EQ(Run(options, {}, m_temp / "counts.txt").exitStatus, 0);
    const long renames = CallCounts(m_temp / "counts.txt").at("rename");
    ASSERT_GE(renames, 2 * static_cast<long>(names.size())) << "the copies were not moved";
    for (long position = 1; position <= renames; ++position) {
        const std::string fault = "rename:" + std::to_string(position) + ":kill";
        SCOPED_TRACE(fault);
        m_temp.Write("Road.m3u", forward);
        ASSERT_EQ(Run(options).exitStatus, 0);
        m_temp.Write("Road.m3u", backward);
        EXPECT_EQ(Run(options, fault).exitStatus, -1) << "not killed";
        for (const std::string& name : names) {
            const std::string bytes = ReadWholeFile(m_temp / ("music/" + name));
            bool playable = false;
            for (const std::string& path : AllBelow(m_stick + "/Road")) {
                playable = playable || (path.ends_with(".mp3") && ReadWholeFile(m_stick + "/Road/" + path) == bytes);
            }
            EXPECT_TRUE(playable) << name << " has no playable copy";
        }
        const ProgramRun next = Run(options);
        EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
        EXPECT_EQ(AllBelow(m_stick + "/Road"),
            (std::vector<std::string> {".zobrel-manifest", "1_e.mp3", "2_d.mp3", "3_c.mp3", "4_b.mp3", "5_a.mp3"}));
    }
}

// An update that reorders a FAT folder, killed once its copies stand in their new order but before
// its manifest says so, is resumed by the next one without copying a song again: the FAT driver gives
// each moved copy the time of the move, which the job records as its copies wait aside. The copies
// are older than the two seconds that FAT times are compared to.
TEST_F(RecoveryTest, KilledReorderingIsResumedWithoutCopying)
{
    const std::vector<std::string> names = {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"};
    const auto [forward, backward] = PlaylistBothWays(names);
    const std::vector<std::string> options = {"--update", "--renumber", "smart"};
    CallsOf(options);
    m_temp.Write("Road.m3u", backward);
    ASSERT_EQ(Run(options, {}, m_temp / "counts.txt").exitStatus, 0);
    const long lastRename = CallCounts(m_temp / "counts.txt").at("renameat"); // the manifest's
    m_temp.Write("Road.m3u", forward);
    ASSERT_EQ(Run(options).exitStatus, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2200)); // the copies age past FAT's two seconds
    m_temp.Write("Road.m3u", backward);
    EXPECT_EQ(Run(options, "renameat:" + std::to_string(lastRename) + ":kill").exitStatus, -1) << "not killed";
    const ProgramRun next = Run(options);
    EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
    EXPECT_NE(
        next.out.find("0 songs were copied to " + m_stick + "/Road/, 5 were kept from before."), std::string::npos)
        << next.out;
}

} // namespace
