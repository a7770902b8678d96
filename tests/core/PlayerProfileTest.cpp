#include "player/PlayerProfile.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include "app/ZobrelApp.h"
#include "disc/DiscSize.h"
#include "media/ConverterModule.h"
#include "media/SongConverter.h"
#include "player/StickRepair.h"
#include "support/AudioMaker.h"
#include "support/CaseName.h"
#include "support/FatMount.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

struct ProfileCase
{
    const char* name;
    std::string profile;
    std::string userProfiles;
    std::string described; // empty: the profile does not read
};

class Profiles : public ::testing::TestWithParam<ProfileCase>
{
};

// Every limit of every built-in profile, and a user's own lines: what reads, what does not ("any",
// which has none, below).
TEST_P(Profiles, ReadAsTheirTableSays)
{
    const ProfileCase& c = GetParam();
    std::string why;
    const std::optional<PlayerProfile> profile = PlayerProfile::Named(c.profile, c.userProfiles, &why);
    ASSERT_EQ(profile.has_value(), !c.described.empty()) << why;
    if (profile) {
        EXPECT_EQ(profile->Describe(), c.described);
    } else {
        EXPECT_FALSE(why.empty());
    }
}

constexpr char kMine[] = "Kitchen radio: files a folder=99, depth=2, name length=40, letters=plain, id3=2.3, mp3 only, "
                         "numbered folders\n"
                         "Bad: files a folder=lots\n";

INSTANTIATE_TEST_SUITE_P(Cases, Profiles,
    ::testing::Values(
        ProfileCase {"stick", "stick", "",
            "files a folder=255, depth=8, name length=64, cover=500, highest rate=48000, highest kbps=320, id3=2.3, "
            "mp3 only, numbered folders"},
        ProfileCase {"cd", "CD", "",
            "files a folder=255, depth=8, name length=31, cover=500, highest rate=48000, highest kbps=320, length in "
            "characters, letters=plain, id3=2.3, mp3 only"},
        ProfileCase {"old", "old", "",
            "files a folder=255, depth=8, name length=12, highest rate=48000, highest kbps=320, letters=old, id3=1, "
            "mp3 only, numbered folders"},
        ProfileCase {"users_own", "kitchen radio", kMine,
            "files a folder=99, depth=2, name length=40, letters=plain, id3=2.3, mp3 only, numbered folders"},
        ProfileCase {"users_line_that_does_not_read", "Bad", kMine, ""},
        ProfileCase {"no_such_profile", "car", kMine, ""}),
    CaseName());

// A line that does not read says why in a few words, however long the word that is wrong; a limit
// that no copy can keep (a name shorter than the shortest a copy takes, a folder of no files, a
// bitrate no MP3 has) does not read.
TEST(PlayerProfile, WrongLinesSayWhyInFewWords)
{
    const std::string huge(10 << 20, 'x');
    const std::pair<std::string, std::string> cases[] = {
        {"Tiny: name length=1", "\"name length=1\" is less than any copy can keep: at least 12"},
        {"Tiny: files a folder=99, name length=11", "\"name length=11\" is less than any copy can keep: at least 12"},
        {"Tiny: files a folder=0", "\"files a folder=0\" is less than any copy can keep: at least 1"},
        {"Tiny: depth=2, folders in all=0", "\"folders in all=0\" is less than any copy can keep: at least 1"},
        {"Tiny: highest kbps=1", "\"highest kbps=1\" is less than any copy can keep: at least 8"},
        {"Tiny: highest rate=44", "\"highest rate=44\" is less than any copy can keep: at least 8000"},
        {"Tiny: " + huge, "\"" + std::string(60, 'x') + "...\" is no limit a profile knows"},
    };
    for (const auto& [line, expected] : cases) {
        std::string why;
        EXPECT_FALSE(PlayerProfile::Named("Tiny", line, &why)) << line.substr(0, 80);
        EXPECT_EQ(why, expected);
    }
    std::string why;
    EXPECT_FALSE(PlayerProfile::Named(huge, "", &why));
    EXPECT_EQ(why, "there is no player profile \"" + std::string(60, 'x') + "...\"");
    EXPECT_TRUE(PlayerProfile::Named("Short", "Short: name length=12, depth=0"));
}

// Disc sizes by name, or given with a unit; anything else does not read.
TEST(DiscSize, ReadsNamesAndSizes)
{
    EXPECT_EQ(DiscSize::Parse("cd"), 360000ULL * 2048);
    EXPECT_EQ(DiscSize::Parse("dvd"), 2295104ULL * 2048);
    EXPECT_EQ(DiscSize::Parse("bd"), 12219392ULL * 2048);
    EXPECT_EQ(DiscSize::Parse("700M"), 700ULL << 20);
    EXPECT_EQ(DiscSize::Parse("4096"), 4096ULL);
    for (const char* bad : {"", "0", "700X", "-1", "CD", "20000000000G"}) {
        EXPECT_FALSE(DiscSize::Parse(bad).has_value()) << bad;
    }
}

// Sizes are told in the unit that carries them: bytes, KiB below a MiB, else MiB.
TEST(DiscSize, TellsSizesInTheUnitThatCarriesThem)
{
    const std::pair<unsigned long long, const char*> cases[]
        = {{1, "1 byte"}, {700, "700 bytes"}, {1024, "1.0 KiB"}, {3584, "3.5 KiB"}, {(1ULL << 20) - 1, "1024.0 KiB"},
            {1ULL << 20, "1.0 MiB"}, {360000ULL * 2048, "703.1 MiB"}, {~0ULL, "17592186044416.0 MiB"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(DiscSize::Text(bytes), text) << bytes;
    }
}

// "any" has no limits: it is the program's behaviour without a player.
TEST(PlayerProfile, AnyHasNoLimits)
{
    EXPECT_TRUE(PlayerProfile::Named("any", "")->IsAny());
    EXPECT_EQ(PlayerProfile::BuiltInNames(), (std::vector<std::string> {"any", "stick", "cd", "old"}));
    EXPECT_EQ(PlayerProfile::UserNames(kMine), (std::vector<std::string> {"Kitchen radio", "Bad"}));
}

class PlayerJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::ResetToPlainCopies();
        TestProfile::StoreRawInt("ignore missing files", 1);
    }
    void TearDown() override { TestProfile::Reset(); }

    // A playlist of count MP3 songs with long names, the first in another script.
    std::string MakePlaylist(int count)
    {
        std::string lines;
        for (int i = 1; i <= count; ++i) {
            const std::string name = "music/" + std::to_string(i) + " A song whose title is far too long for the unit"
                + (i == 1 ? " \xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C" : "") + ".mp3";
            m_temp.Write(name, "song " + std::to_string(i));
            lines += name + "\n";
        }
        return m_temp.Write("Road.m3u", lines);
    }

    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

// On a FAT stick, 600 songs for the stick profile go into folders of at most 255 files, in
// playlist order; their names keep 64 bytes, the running number and the extension, and stay
// unique.
TEST_F(PlayerJobTest, StickProfileOnAFatStick)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    TestProfile::StoreRaw("target directory", stick + "/Road");
    TestProfile::StoreRaw("player", "stick");
    TestProfile::StoreRawInt("renumber method", 3);
    const JobOutcome outcome = m_app.ProcessPlaylist(MakePlaylist(600));
    ASSERT_EQ(outcome.copied, 600) << m_window.Logged();
    std::vector<std::string> folders;
    int number = 0;
    for (const std::string folder : {"1", "2", "3"}) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(stick + "/Road/" + folder)) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names.size(), folder == "3" ? 90U : 255U) << folder;
        for (const std::string& name : names) { // in the order of the folder's entries
            ++number;
            EXPECT_LE(name.size(), 64U) << name;
            EXPECT_TRUE(name.starts_with((number < 10           ? "00"
                                                 : number < 100 ? "0"
                                                                : "")
                + std::to_string(number)))
                << name << " is not song " << number;
            EXPECT_TRUE(name.ends_with(".mp3")) << name;
        }
    }
    EXPECT_EQ(number, 600);
    EXPECT_FALSE(fs::exists(stick + "/Road/4"));
}

// Limits of the whole device are kept before anything is written: too many files, folders too
// deep; and a profile that does not read ends the job at once.
TEST_F(PlayerJobTest, RefusesBeforeWriting)
{
    const std::string playlist = MakePlaylist(5);
    TestProfile::StoreRaw("player profiles", "Tiny: files in all=4\nShallow: depth=1\nBroken: depth=deep\n");
    struct Refusal
    {
        const char* player;
        const char* says;
    };
    for (const Refusal& refusal :
        {Refusal {"Tiny", "at most 4 files, but the copies would be 5"}, Refusal {"Shallow", "at most 1 folder deep"},
            Refusal {"Broken", "\"depth=deep\" is no limit"}, Refusal {"nothing", "there is no player profile"}}) {
        TestProfile::StoreRaw("player", refusal.player);
        TestProfile::StoreRaw("target directory", m_temp / "deep/down/Road");
        m_window.log.clear();
        const JobOutcome outcome = m_app.ProcessPlaylist(playlist);
        EXPECT_EQ(outcome.copied, 0) << refusal.player;
        EXPECT_NE(m_window.Logged().find(refusal.says), std::string::npos) << m_window.Logged();
        EXPECT_FALSE(fs::exists(m_temp / "deep")) << refusal.player;
    }
}

// Folder levels are counted from the device's root: copies split into subfolders of a folder one
// level below it lie two levels deep, which a player of two takes and one of one does not.
TEST_F(PlayerJobTest, DepthCountsFromTheDevicesRootWithTheSubfolders)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const TmpfsMount mount(stick, 1 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    const std::string playlist = MakePlaylist(4);
    TestProfile::StoreRaw("player profiles", "One: depth=1\nTwo: depth=2\n");
    TestProfile::StoreRaw("target directory", stick + "/Road");
    TestProfile::StoreRawInt("split into subdirs", 1);
    TestProfile::StoreRawInt("number of subdirs", 2);
    TestProfile::StoreRaw("player", "One");
    EXPECT_EQ(m_app.ProcessPlaylist(playlist).copied, 0);
    EXPECT_NE(m_window.Logged().find("at most 1 folder deep"), std::string::npos) << m_window.Logged();
    TestProfile::StoreRaw("player", "Two");
    EXPECT_EQ(m_app.ProcessPlaylist(playlist).copied, 4) << m_window.Logged();
}

} // namespace

namespace {

// On a FAT stick, MP3 songs tagged ID3v2.4 by a tagger are copied for the stick profile with
// ID3v2.3 and ID3v1, their audio frames unchanged; without a profile they are copied as they are.
TEST_F(PlayerJobTest, CopiedMp3sGetTheTagsTheUnitReads)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    std::string lines;
    for (const std::string name : {"a.mp3", "b.mp3"}) {
        ASSERT_EQ(MakeSong(m_temp / ("music/" + name), {"mp3", AV_CODEC_ID_MP3, 44100, 2, 1.0, {{"title", name}}}), "");
        lines += "music/" + name + "\n";
    }
    ASSERT_EQ(ReadWholeFile(m_temp / "music/a.mp3").substr(0, 4), std::string("ID3\x04", 4));
    const std::string playlist = m_temp.Write("Road.m3u", lines);
    TestProfile::StoreRaw("target directory", stick + "/Road");
    TestProfile::StoreRaw("player", "stick");
    const JobOutcome outcome = m_app.ProcessPlaylist(playlist);
    ASSERT_EQ(outcome.copied, 2) << m_window.Logged();
    const std::string copy = ReadWholeFile(stick + "/Road/a.mp3");
    EXPECT_EQ(copy.substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_EQ(copy.substr(copy.size() - 128, 3), "TAG");
    const std::string song = ReadWholeFile(m_temp / "music/a.mp3");
    const size_t audio = song.find("\xff\xfb");
    ASSERT_NE(audio, std::string::npos);
    EXPECT_NE(copy.find(song.substr(audio, song.size() - audio)), std::string::npos); // every frame, byte for byte

    TestProfile::StoreRaw("player", "any");
    TestProfile::StoreRaw("target directory", stick + "/Plain");
    ASSERT_EQ(m_app.ProcessPlaylist(playlist).copied, 2) << m_window.Logged();
    EXPECT_EQ(ReadWholeFile(stick + "/Plain/a.mp3"), song);
}

} // namespace

namespace {

// A crafted FAT stick with one of each fault a player meets: the check names each, the repair
// rewrites the tags and puts the folder in name order, and no file is lost.
TEST(StickCheck, FindsEachFaultAndRepairsWhatItCan)
{
    TempFolder temp;
    const std::string stick = temp.MakeFolder("stick");
    const FatMount mount(temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    std::string why;
    const media::SongConverter* converter = media::ConverterModule::Get(why);
    ASSERT_NE(converter, nullptr) << why;
    // Made outside the stick, then put on it in an order that is not the names' order.
    ASSERT_EQ(MakeSong(temp / "v24.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 0.5, {{"title", "Four"}}}), "");
    ASSERT_EQ(
        MakeSong(temp / "big.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 0.5, {{"title", "Cover"}}, 900, 900}), "");
    std::string reason;
    const media::Mp3Settings largeCover = media::Mp3Settings::For(0, 320, 48000, 900, false, false);
    ASSERT_EQ(converter->Convert(temp / "big.flac", temp / "big.mp3", largeCover, {}, reason), 0) << reason;
    const auto put = [&stick](const std::string& from, const std::string& to) {
        std::ofstream(stick + "/" + to, std::ios::binary) << ReadWholeFile(from);
    };
    fs::create_directories(stick + "/Road/Deeper");
    put(temp / "v24.mp3", "Road/02 Four.mp3");
    put(temp / "big.mp3", "Road/01 Cover.mp3");
    put(temp / "big.flac", "Road/03 Other.flac");
    put(temp.Write("long.mp3", "x"), "Road/04 A name far longer than this player takes.mp3");
    put(temp / "v24.mp3", "Road/Deeper/05 Deep.mp3");

    const PlayerProfile player = *PlayerProfile::Named("Test",
        "Test: files a folder=3, files in all=4, folders in all=2, depth=1, name length=40, id3=2.3, cover=500, "
        "mp3 only, highest kbps=64");
    const CStickCheck check(stick, player, converter);
    std::multiset<std::string> found;
    for (const StickFinding& finding : check.Check()) {
        found.insert(finding.path + ": " + finding.Text());
    }
    for (const char* expected : {"Road: holds 4 files; the player takes 3 a folder",
             ": holds 5 files in all; the player takes 4", ": holds 3 folders in all; the player takes 2",
             "Road/Deeper/05 Deep.mp3: lies 2 folders deep; the player reads 1",
             "Road/04 A name far longer than this player takes.mp3: a name longer than the player takes (40) or "
             "of letters it refuses",
             "Road/03 Other.flac: not an MP3; the player plays MP3 alone",
             "Road/02 Four.mp3: tagged ID3v2.4, or without ID3v1; the player reads ID3v2.3 and ID3v1",
             "Road/01 Cover.mp3: its cover is progressive or larger than 500 pixels",
             "Road: its entries do not stand in name order, which players play them in"}) {
        EXPECT_EQ(found.count(expected), 1U) << expected << "\nfound:\n"
                                             << [&found] {
                                                    std::string all;
                                                    for (const std::string& line : found) {
                                                        all += line + "\n";
                                                    }
                                                    return all;
                                                }();
    }

    EXPECT_EQ(std::count_if(found.begin(), found.end(),
                  [](const std::string& line) {
                      return line.starts_with("Road/02 Four.mp3: has ")
                          && line.ends_with("the player takes at most 64");
                  }),
        1)
        << "an MP3 above the player's highest bitrate is named";

    std::multiset<std::string> left;
    const RepairOutcome repaired = CStickRepair(stick, player, converter).Run();
    // The one MP3 that holds no audio cannot be tagged anew, and the repair says so.
    EXPECT_EQ(repaired.failures,
        std::vector<std::string> {
            "Road/04 A name far longer than this player takes.mp3: its tags could not be "
            "written anew: reading the MP3: it holds no MPEG audio frames; it stands as it was."});
    for (const StickFinding& finding : repaired.left) {
        left.insert(finding.path + ": " + finding.Text());
    }
    EXPECT_EQ(left.count("Road: its entries do not stand in name order, which players play them in"), 0U);
    EXPECT_EQ(left.count("Road/02 Four.mp3: tagged ID3v2.4, or without ID3v1; the player reads ID3v2.3 and ID3v1"), 0U);
    EXPECT_EQ(left.count("Road/01 Cover.mp3: its cover is progressive or larger than 500 pixels"), 0U);
    EXPECT_EQ(ReadWholeFile(stick + "/Road/02 Four.mp3").substr(0, 4), std::string("ID3\x03", 4));
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(stick + "/Road")) {
        order.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(order,
        (std::vector<std::string> {"01 Cover.mp3", "02 Four.mp3", "03 Other.flac",
            "04 A name far longer than this player takes.mp3", "Deeper"}));
    EXPECT_TRUE(fs::exists(stick + "/Road/Deeper/05 Deep.mp3"));
}

// A player of MP3 alone takes only songs named .mp3 when nothing is converted, as the mp3 filter
// does, even with the filter off.
TEST_F(PlayerJobTest, Mp3OnlyPlayerLeavesOtherSongsOut)
{
    TestProfile::StoreRawInt("ignore non mp3", 0);
    m_temp.Write("music/a.mp3", "a");
    m_temp.Write("music/b.flac", "b");
    TestProfile::StoreRaw("player profiles", "Mp3: mp3 only");
    TestProfile::StoreRaw("player", "Mp3");
    TestProfile::StoreRaw("target directory", m_temp / "out");
    const JobOutcome outcome = m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.flac\n"));
    EXPECT_EQ(outcome.copied, 1) << m_window.Logged();
    EXPECT_FALSE(fs::exists(m_temp / "out/b.flac"));
}

} // namespace
