#include "app/Instructions.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "support/CaseName.h"
#include "support/TestProfile.h"

namespace {

struct InstructionsCase
{
    const char* name;
    std::string targetDir;
    int split;
    int subdirs;
    int method;
    std::string middle; // from "copied to " to the first full stop
};

class InstructionsText : public ::testing::TestWithParam<InstructionsCase>
{
protected:
    void SetUp() override { TestProfile::Reset(); }
    void TearDown() override { TestProfile::Reset(); }
};

// The text tells where and how a drop will copy, read afresh from the stored settings.
TEST_P(InstructionsText, FollowsTheStoredSettings)
{
    const InstructionsCase& row = GetParam();
    TestProfile::StoreRawInt("ignore non mp3", 0);
    TestProfile::StoreRaw("target directory", row.targetDir);
    TestProfile::StoreRawInt("split into subdirs", row.split);
    TestProfile::StoreRawInt("number of subdirs", row.subdirs);
    TestProfile::StoreRawInt("renumber method", row.method);
    EXPECT_EQ(Instructions::Compose(),
        "Drop your playlist file here. All its songs will be copied to " + row.middle
            + " Further options please review and change there.");
}

INSTANTIATE_TEST_SUITE_P(Cases, InstructionsText,
    ::testing::Values(InstructionsCase {"defaults", "", 1, 12, 3,
                          R"(12 subdirs in playlistdir/playlistname and be supplied with a new number prefix.)"},
        InstructionsCase {
            "folder_no_split_prefix", "C:\\Burn", 0, 12, 1, R"(C:\Burn and be supplied with a number prefix.)"},
        InstructionsCase {"folder_split_none", "C:\\Burn", 1, 2, 0, R"(2 subdirs in C:\Burn and not be renumbered.)"},
        InstructionsCase {"no_folder_replace", "", 0, 12, 2, R"(playlistdir/playlistname and be renumbered.)"},
        InstructionsCase {"unknown_method", "", 0, 12, 7, R"(playlistdir/playlistname and be .)"},
        InstructionsCase {"negative_method", "", 0, 12, -1, R"(playlistdir/playlistname and be .)"},
        InstructionsCase {
            "split_flag_two_is_off", "/burn", 2, 5, 3, "/burn and be supplied with a new number prefix."}),
    CaseName());

// Every setting that changes what a drop does has its sentence, between the renumbering's and the
// last one; the filter for MP3s, on as it comes, is named first.
TEST(Instructions, NameEverySettingThatChangesADrop)
{
    struct Row
    {
        std::vector<std::pair<std::string, std::string>> stored;
        std::string sentences;
    };
    const Row rows[] = {
        {{}, ""},
        {{{"ignore non mp3", "1"}}, "Only songs named .mp3 are taken."},
        {{{"ignore non mp3", "1"}, {"convert to mp3", "1"}}, "Other audio is converted to MP3 (VBR, about 190 kbps)."},
        {{{"player", "stick"}}, "Only songs named .mp3 are taken. The copies are made for the player profile stick."},
        {{{"convert to mp3", "1"}}, "Other audio is converted to MP3 (VBR, about 190 kbps)."},
        {{{"convert to mp3", "1"}, {"mp3 bitrate", "192"}}, "Other audio is converted to MP3 (192 kbps)."},
        {{{"update target", "1"}}, "Copies of unchanged songs are kept from before."},
        {{{"write playlist", "1"}}, "A playlist of the copies is written with them."},
        {{{"verify copies", "1"}}, "Every copy is read back and compared."},
        {{{"write image", "1"}, {"burn", "1"}},
            "They go into a disc image (.iso) in place of the folder. The images are burned onto discs."},
        {{{"write image", "1"}, {"disc", "cd"}}, "They go into disc images (.iso) of CD each in place of the folder."},
        // An image is made afresh every time; an image split over discs holds no playlist.
        {{{"write image", "1"}, {"update target", "1"}, {"write playlist", "1"}, {"disc", "cd"}},
            "They go into disc images (.iso) of CD each in place of the folder."},
        {{{"disc", "cd"}}, ""},
        {{{"burn", "1"}}, ""},
        {{{"clean target dir", "0"}}, "You are asked before an existing folder is erased."},
        {{{"clean target dir", "0"}, {"update target", "1"}}, "Copies of unchanged songs are kept from before."},
        {{{"ignore missing files", "1"}}, "Songs that are missing are left out without asking."},
        {{{"write playlist", "1"}, {"verify copies", "1"}},
            "A playlist of the copies is written with them. Every copy is read back and compared."},
    };
    const std::string frame = "be supplied with a new number prefix.";
    for (const Row& row : rows) {
        TestProfile::Reset();
        TestProfile::StoreRawInt("ignore non mp3", 0);
        for (const auto& [name, value] : row.stored) {
            TestProfile::StoreRaw(name, value);
        }
        const std::string text = Instructions::Compose();
        const size_t from = text.find(frame) + frame.size();
        const size_t to = text.find(" Further options please review and change there.");
        ASSERT_NE(to, std::string::npos) << text;
        const std::string middle = text.substr(from, to - from);
        EXPECT_EQ(middle.empty() ? middle : middle.substr(1, row.sentences.size()), row.sentences) << text;
    }
    TestProfile::Reset();
}

// An Audio CD's instructions tell its tracks, their gap, its discs and CD-TEXT, and none of the
// settings of a folder (subfolders, numbers, conversion, loudness, player, update, playlist).
TEST(Instructions, AudioCdTellsItsTracksNotAFoldersSettings)
{
    TestProfile::Reset();
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>> {{"audio cd", "1"}, {"gap", "0"},
             {"disc", "74"}, {"convert to mp3", "1"}, {"loudness", "2"}, {"player", "stick"}, {"update target", "1"},
             {"write playlist", "1"}, {"burn", "1"}}) {
        TestProfile::StoreRaw(name, value);
    }
    EXPECT_EQ(Instructions::Compose(),
        "Drop your playlist file here. Its songs will become an Audio CD (.cue and .bin) in place of "
            + std::string("playlistdir/playlistname")
            + ": a track a song in playlist order, no gap between tracks, with CD-TEXT, on discs of 74 minutes. "
              "Loudness is evened out. The images are burned onto discs. Further options please review and change "
              "there.");
    // Tags of gain are of MP3 copies: an Audio CD has none, and no word of them.
    TestProfile::StoreRaw("loudness", "1");
    EXPECT_EQ(Instructions::Compose().find("ReplayGain"), std::string::npos) << Instructions::Compose();
    TestProfile::Reset();
}

} // namespace
