#include "app/JobKind.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#include "app/JobSettings.h"
#include "support/CaseName.h"
#include "support/TestProfile.h"

namespace {

using Makes = CJobKind::Makes;

// Stored settings, and what the job they make is: what it makes, its discs, whether it burns,
// and the settings that take no part in it.
struct KindCase
{
    std::string name;
    std::map<std::string, std::string> stored;
    Makes makes;
    std::string disc;
    bool burns;
    std::vector<std::string> unused;
};

class JobKind : public ::testing::TestWithParam<KindCase>
{
protected:
    void SetUp() override { TestProfile::ResetToPlainCopies(); }
    void TearDown() override { TestProfile::Reset(); }
};

// A disc size or a burn alone makes no disc; an Audio CD wins over a stored image; each
// destination names the settings it does not use.
TEST_P(JobKind, SettingsResolveToOneJob)
{
    for (const auto& [name, value] : GetParam().stored) {
        TestProfile::StoreRaw(name, value);
    }
    const CJobKind kind = CJobKind::Of(CJobSettings());
    EXPECT_EQ(kind.makes, GetParam().makes);
    EXPECT_EQ(kind.disc, GetParam().disc);
    EXPECT_EQ(kind.burns, GetParam().burns);
    EXPECT_EQ(kind.unused, GetParam().unused);
}

INSTANTIATE_TEST_SUITE_P(Cases, JobKind,
    ::testing::Values(KindCase {"folder", {}, Makes::kFolder, "", false, {}},
        KindCase {"disc_size_alone_makes_a_folder", {{"disc", "cd"}}, Makes::kFolder, "", false, {"disc"}},
        KindCase {"burn_alone_makes_a_folder", {{"burn", "1"}}, Makes::kFolder, "", false, {"burn"}},
        KindCase {"image_split_over_discs", {{"write image", "1"}, {"disc", "dvd"}}, Makes::kImage, "dvd", false, {}},
        KindCase {"image_burned", {{"write image", "1"}, {"burn", "1"}}, Makes::kImage, "", true, {}},
        KindCase {"image_is_never_updated", {{"write image", "1"}, {"update target", "1"}}, Makes::kImage, "", false,
            {"update target"}},
        KindCase {"whole_image_holds_the_playlist", {{"write image", "1"}, {"write playlist", "1"}}, Makes::kImage, "",
            false, {}},
        KindCase {"split_image_holds_no_playlist", {{"write image", "1"}, {"write playlist", "1"}, {"disc", "cd"}},
            Makes::kImage, "cd", false, {"write playlist"}},
        KindCase {"audio_cd_over_a_stored_image", {{"audio cd", "1"}, {"write image", "1"}, {"disc", "74"}},
            Makes::kAudioCd, "74", false, {"write image"}},
        KindCase {"audio_cd_uses_none_of_a_folders_settings",
            {{"audio cd", "1"}, {"split into subdirs", "1"}, {"renumber method", "3"}, {"convert to mp3", "1"},
                {"player", "stick"}, {"loudness", "1"}, {"burn", "1"}},
            Makes::kAudioCd, "", true,
            {"split into subdirs", "renumber method", "convert to mp3", "player", "loudness"}}),
    CaseName());

// What the planner and the converter are given holds only what the destination uses: an Audio CD
// plans no subfolders, playlist, update, conversion or level; an image updates nothing, and a
// split holds no playlist; a folder takes them all as stored.
TEST(JobKindOutput, TheDestinationTakesOnlyWhatItUses)
{
    struct Expected
    {
        std::map<std::string, std::string> makes;
        bool split, update, playlist, converts, retags;
        LoudnessMode loudness;
    };
    for (const Expected& expected : {
             Expected {{}, true, true, true, true, true, LoudnessMode::kTags},
             Expected {{{"write image", "1"}}, true, false, true, true, true, LoudnessMode::kTags},
             Expected {{{"write image", "1"}, {"disc", "cd"}}, true, false, false, true, true, LoudnessMode::kTags},
             Expected {{{"audio cd", "1"}}, false, false, false, false, false, LoudnessMode::kOff},
             Expected {{{"audio cd", "1"}, {"loudness", "2"}}, false, false, false, false, false, LoudnessMode::kEven},
         }) {
        TestProfile::ResetToPlainCopies();
        for (const auto& [name, value] :
            std::map<std::string, std::string> {{"split into subdirs", "1"}, {"update target", "1"},
                {"write playlist", "1"}, {"convert to mp3", "1"}, {"loudness", "1"}, {"player", "stick"}}) {
            TestProfile::StoreRaw(name, value);
        }
        for (const auto& [name, value] : expected.makes) {
            TestProfile::StoreRaw(name, value);
        }
        const CJobKind kind = CJobKind::Of(CJobSettings());
        const std::string shown = expected.makes.empty() ? "a folder" : expected.makes.begin()->first;
        EXPECT_EQ(kind.output.split, expected.split) << shown;
        EXPECT_EQ(kind.output.update, expected.update) << shown;
        EXPECT_EQ(kind.output.writePlaylist, expected.playlist) << shown;
        EXPECT_EQ(kind.converts, expected.converts) << shown;
        EXPECT_EQ(kind.retags, expected.retags) << shown;
        EXPECT_EQ(kind.loudness, expected.loudness) << shown;
    }
    TestProfile::Reset();
}

} // namespace
