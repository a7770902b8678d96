#include "output/CopyNamer.h"

#include <gtest/gtest.h>

#include "platform/NamePolicy.h"
#include "support/CaseName.h"

namespace {

struct FindNumberCase
{
    const char* name;
    std::string title;
    int start;
    int length;
};

class FindNumber : public ::testing::TestWithParam<FindNumberCase>
{
};

// The first run of ASCII digits is found, ended by the first non-digit or the end of the title.
TEST_P(FindNumber, FindsTheFirstRunOfDigits)
{
    int length = 0;
    EXPECT_EQ(CCopyNamer::FindNumber(GetParam().title, length), GetParam().start);
    EXPECT_EQ(length, GetParam().length);
}

INSTANTIATE_TEST_SUITE_P(Cases, FindNumber,
    ::testing::Values(FindNumberCase {"inside", "Song 05 Title", 5, 2}, FindNumberCase {"leading", "05 - Song", 0, 2},
        FindNumberCase {"at_the_end", "Track12", 5, 2}, FindNumberCase {"later_runs_ignored", "1 of 12", 0, 1},
        FindNumberCase {"none", "Song", -1, -1}, FindNumberCase {"empty", "", -1, -1},
        FindNumberCase {"only_digits", "2024", 0, 4},
        FindNumberCase {"high_bytes_are_no_digits", "Caf\xE9 \xB2\xB3 9", 8, 1}),
    CaseName());

// A namer over the settings of one case.
class CopyNamerTest : public ::testing::Test
{
protected:
    CCopyNamer Namer(int present, bool split, int subdirs, int method, int filesPerFolder = 0)
    {
        OutputSettings settings;
        settings.split = split;
        settings.subdirCount = subdirs;
        settings.renumberMethod = method;
        settings.player.filesPerFolder = filesPerFolder;
        return CCopyNamer("T/", present, settings);
    }

    // The folder of each of `present` songs, with a "+" where the folder is to be created.
    std::vector<std::string> Folders(int present, bool split, int subdirs, int filesPerFolder = 0)
    {
        CCopyNamer namer = Namer(present, split, subdirs, 0, filesPerFolder);
        std::vector<std::string> folders;
        for (int i = 0; i < present; ++i) {
            bool isNew = false;
            const std::string& folder = namer.NextFolder(isNew);
            folders.push_back((isNew ? "+" : "") + folder);
            namer.Advance();
        }
        return folders;
    }

    std::vector<std::string> Numbers(int present)
    {
        CCopyNamer namer = Namer(present, false, 12, 0);
        std::vector<std::string> numbers;
        for (int i = 0; i < present; ++i) {
            numbers.push_back(namer.NumberText());
            namer.Advance();
        }
        return numbers;
    }
};

struct TitleCase
{
    const char* name;
    std::string title;
    std::string byMethod[4]; // new titles for methods 0 to 3, with the number text 03
};

class NewTitle : public CopyNamerTest, public ::testing::WithParamInterface<TitleCase>
{
};

// Each renumber method works the number text into the title as its table says; an unknown method
// leaves the title as it is.
TEST_P(NewTitle, FollowsTheRenumberMethod)
{
    for (int method = 0; method < 4; ++method) {
        CCopyNamer namer = Namer(30, false, 12, method);
        EXPECT_EQ(namer.NewTitle(GetParam().title, "03"), GetParam().byMethod[method]) << "method " << method;
    }
    for (const int unknown : {-1, 4, 9}) {
        CCopyNamer namer = Namer(30, false, 12, unknown);
        EXPECT_EQ(namer.NewTitle(GetParam().title, "03"), GetParam().title) << "method " << unknown;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, NewTitle,
    ::testing::Values(TitleCase {"number_inside", "Song 05 Title",
                          {"Song 05 Title", "03_Song 05 Title", "Song 03 Title", "03_Song 05 Title"}},
        TitleCase {"leading_number", "05 - Song", {"05 - Song", "03_05 - Song", "03 - Song", "03 - Song"}},
        TitleCase {"two_numbers", "Track 1 of 12",
            {"Track 1 of 12", "03_Track 1 of 12", "Track 03 of 12", "03_Track 1 of 12"}},
        TitleCase {"no_number", "Song", {"Song", "03_Song", "Song", "03_Song"}},
        // Smart: a title of digits alone is the song's title ("1999"), kept after the number.
        TitleCase {"number_only", "7", {"7", "03_7", "03", "03_7"}},
        TitleCase {"year_title", "1999", {"1999", "03_1999", "03", "03_1999"}},
        // Smart: a leading disc and track pair is one number, replaced whole.
        TitleCase {"disc_and_track", "1-02 Solar Wind",
            {"1-02 Solar Wind", "03_1-02 Solar Wind", "03-02 Solar Wind", "03 Solar Wind"}},
        TitleCase {"leading_number_and_dash", "05-Song", {"05-Song", "03_05-Song", "03-Song", "03-Song"}},
        TitleCase {"leading_digits_of_a_word", "1st Song", {"1st Song", "03_1st Song", "03st Song", "03st Song"}},
        TitleCase {"empty_title", "", {"", "03_", "", "03_"}}),
    CaseName());

// Running numbers are padded to the width of the present count.
TEST_F(CopyNamerTest, NumbersHaveTheWidthOfThePresentCount)
{
    EXPECT_EQ(Numbers(9), (std::vector<std::string> {"1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    EXPECT_EQ(Numbers(10).front(), "01");
    EXPECT_EQ(Numbers(10).back(), "10");
    EXPECT_EQ(Numbers(100).front(), "001");
}

struct DistributionCase
{
    const char* name;
    int present;
    int subdirs;
    std::vector<std::string> folders; // "+" marks the song before which the folder is created
};

class Distribution : public CopyNamerTest, public ::testing::WithParamInterface<DistributionCase>
{
};

// The songs fill the subfolders in order, the first P mod N taking one song more, each subfolder
// created just before its first song; none beyond the songs there are.
TEST_P(Distribution, SpreadsTheSongsOverSubfolders)
{
    EXPECT_EQ(Folders(GetParam().present, true, GetParam().subdirs), GetParam().folders);
}

std::vector<std::string> Repeat(const std::string& folder, int times)
{
    std::vector<std::string> folders {"+T/" + folder + "/"};
    folders.insert(folders.end(), static_cast<size_t>(times - 1), "T/" + folder + "/");
    return folders;
}

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Cases, Distribution,
    ::testing::Values(
        DistributionCase {"seven_over_three", 7, 3, Concat({Repeat("1", 3), Repeat("2", 2), Repeat("3", 2)})},
        DistributionCase {"thirty_over_twelve", 30, 12,
            Concat({Repeat("01", 3), Repeat("02", 3), Repeat("03", 3), Repeat("04", 3), Repeat("05", 3),
                Repeat("06", 3), Repeat("07", 2), Repeat("08", 2), Repeat("09", 2), Repeat("10", 2), Repeat("11", 2),
                Repeat("12", 2)})},
        DistributionCase {"five_over_twelve", 5, 12,
            Concat({Repeat("01", 1), Repeat("02", 1), Repeat("03", 1), Repeat("04", 1), Repeat("05", 1)})},
        DistributionCase {"four_over_one", 4, 1, Repeat("1", 4)},
        DistributionCase {"thousand_subfolders_four_digits", 2, 1000, Concat({Repeat("0001", 1), Repeat("0002", 1)})},
        DistributionCase {"no_present_songs", 0, 12, {}},
        DistributionCase {"zero_subfolders_count_as_one", 3, 0, Repeat("1", 3)},
        DistributionCase {"negative_subfolders_count_as_one", 2, -4, Repeat("1", 2)}),
    CaseName());

struct LimitCase
{
    const char* name;
    int present;
    bool split;
    int subdirs;
    std::vector<std::string> folders;
};

class FolderLimit : public CopyNamerTest, public ::testing::WithParamInterface<LimitCase>
{
};

// A player that takes at most 255 files a folder: where one folder or the even split would hold
// more, numbered folders are filled up to the limit in playlist order; an even split within the
// limit stays.
TEST_P(FolderLimit, FillsFoldersUpToTheLimit)
{
    const LimitCase& c = GetParam();
    EXPECT_EQ(Folders(c.present, c.split, c.subdirs, 255), c.folders);
}

INSTANTIATE_TEST_SUITE_P(Cases, FolderLimit,
    ::testing::Values(LimitCase {"one_folder_within", 255, false, 12, std::vector<std::string>(255, "T/")},
        LimitCase {"one_folder_over", 600, false, 12, Concat({Repeat("1", 255), Repeat("2", 255), Repeat("3", 90)})},
        LimitCase {"even_split_over", 600, true, 2, Concat({Repeat("1", 255), Repeat("2", 255), Repeat("3", 90)})},
        LimitCase {"even_split_within", 500, true, 2, Concat({Repeat("1", 250), Repeat("2", 250)})},
        LimitCase {"even_split_whose_remainder_is_over", 511, true, 2,
            Concat({Repeat("1", 255), Repeat("2", 255), Repeat("3", 1)})},
        LimitCase {"one_more_than_the_limit", 256, true, 1, Concat({Repeat("1", 255), Repeat("2", 1)})}),
    CaseName());

// Without splitting every copy goes to the output folder itself and no folder is made.
TEST_F(CopyNamerTest, WithoutSplittingEverythingGoesToTheTarget)
{
    EXPECT_EQ(Folders(3, false, 12), (std::vector<std::string> {"T/", "T/", "T/"}));
}

} // namespace

namespace {

// The destinations a namer gives a list of songs, one after the other.
std::vector<std::string> Destinations(
    const std::vector<std::string>& songs, int method, const platform::NamePolicy& policy = {})
{
    std::vector<std::string> destinations;
    {
        OutputSettings settings;
        settings.split = false;
        settings.renumberMethod = method;
        CCopyNamer namer("T/", static_cast<int>(songs.size()), settings, policy);
        for (const std::string& song : songs) {
            bool newFolder = false;
            std::string destination;
            namer.NameNext(song, destination, newFolder);
            destinations.push_back(destination);
            namer.Advance();
        }
    }
    return destinations;
}

// No copy takes a name that an earlier copy of the job took: the later one gets " (2)", " (3)"
// before its extension, letter case ignored where the file system ignores it.
TEST(CopyNames, LaterCopiesOfTheSameNameGetANumber)
{
    const std::vector<std::string> songs {"/a/Intro.mp3", "/b/Intro.mp3", "/c/INTRO.mp3", "/d/Intro.mp3"};
    EXPECT_EQ(Destinations(songs, 0),
        (std::vector<std::string> {"T/Intro.mp3", "T/Intro (2).mp3", "T/INTRO.mp3", "T/Intro (3).mp3"}));
    EXPECT_EQ(Destinations(songs, 0, platform::NamePolicy::ForType("vfat")),
        (std::vector<std::string> {"T/Intro.mp3", "T/Intro (2).mp3", "T/INTRO (3).mp3", "T/Intro (4).mp3"}));
    // Renumbering that replaces a number leaves names without one as they are; the number stays.
    EXPECT_EQ(Destinations({"/a/01 Intro.mp3", "/b/01 Intro.mp3", "/c/Intro.mp3", "/d/Intro.mp3"}, 2),
        (std::vector<std::string> {"T/1 Intro.mp3", "T/2 Intro.mp3", "T/Intro.mp3", "T/Intro (2).mp3"}));
}

struct FatNameCase
{
    const char* name;
    std::string title;
    std::string ext;
    std::string expected;
    size_t keepFrom = 0;
    size_t keepLength = 0;
};

class FatNames : public ::testing::TestWithParam<FatNameCase>
{
};

// On the FAT family, refused characters become "_", trailing dots and blanks go, and a name longer
// than 255 UTF-16 units loses characters at the end of its title, never the running number.
TEST_P(FatNames, AreMadeAcceptable)
{
    const FatNameCase& row = GetParam();
    EXPECT_EQ(
        platform::NamePolicy::ForType("fuse.fusefat").Accept(row.title, {}, row.ext, row.keepFrom, row.keepLength),
        row.expected);
    EXPECT_EQ(platform::NamePolicy::ForType("ext4").Accept(row.title, {}, row.ext), row.title + row.ext);
}

INSTANTIATE_TEST_SUITE_P(Cases, FatNames,
    ::testing::Values(FatNameCase {"plain", "01 Song", ".mp3", "01 Song.mp3"},
        FatNameCase {"refused_characters", "a?b:c*d\"e<f>g|h\\i", ".mp3", "a_b_c_d_e_f_g_h_i.mp3"},
        FatNameCase {"control_characters", "a\tb\x01", ".mp3", "a_b_.mp3"},
        FatNameCase {"trailing_dots_and_blanks", "Live. .", "", "Live"}, FatNameCase {"only_dots", "..", "", "_"},
        FatNameCase {"too_long", std::string(300, 'x'), ".mp3", std::string(251, 'x') + ".mp3"},
        FatNameCase {"too_long_keeps_a_late_number", std::string(300, 'x') + "042", ".mp3",
            std::string(248, 'x') + "042.mp3", 300, 3},
        FatNameCase {"counted_in_utf16_units",
            std::string(200, 'x') + "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5" + std::string(60, 'y'), ".mp3",
            std::string(200, 'x') + "\xF0\x9F\x8E\xB5\xF0\x9F\x8E\xB5" + std::string(47, 'y') + ".mp3"},
        FatNameCase {"windows_1252_made_utf8", "Caf\xe9 M\xfcsik", ".mp3", "Caf\xc3\xa9 M\xc3\xbcsik.mp3"},
        FatNameCase {"unreadable_bytes_become_underscores",
            "a\x81"
            "b",
            ".mp3", "a_b.mp3"},
        FatNameCase {"device_name", "CON", ".mp3", "CON_.mp3"},
        FatNameCase {"device_name_in_other_case", "lpt1", ".mp3", "lpt1_.mp3"},
        FatNameCase {"device_name_before_a_dot", "nul.live", ".mp3", "nul.live_.mp3"},
        FatNameCase {"no_device_name", "CONSOLE", ".mp3", "CONSOLE.mp3"}),
    CaseName());

} // namespace

namespace {

struct PlayerNameCase
{
    const char* name;
    size_t length;
    bool inBytes;
    platform::NamePolicy::Letters letters;
    std::string title;
    std::string expected;
    size_t keepFrom = 0;
    size_t keepLength = 0;
};

class PlayerNames : public ::testing::TestWithParam<PlayerNameCase>
{
};

// Names within a player's limits on a FAT stick: cut at a character, never the running number;
// in plain Latin letters where the player wants them (other scripts transliterated, FAT's refused
// characters still filtered), or 8.3 names of A-Z, 0-9 and "_".
TEST_P(PlayerNames, KeepTheLimits)
{
    const PlayerNameCase& c = GetParam();
    const platform::NamePolicy policy
        = platform::NamePolicy::ForType("vfat").WithLimits(c.length, c.inBytes, c.letters);
    EXPECT_EQ(policy.Accept(c.title, {}, ".mp3", c.keepFrom, c.keepLength), c.expected);
}

using Letters = platform::NamePolicy::Letters;

INSTANTIATE_TEST_SUITE_P(Cases, PlayerNames,
    ::testing::Values(PlayerNameCase {"within", 64, true, Letters::kAny, "01 Road", "01 Road.mp3"},
        PlayerNameCase {"bytes_keep_the_number", 20, true, Letters::kAny, "0042 A very long song title",
            "0042 A very long.mp3", 0, 4},
        PlayerNameCase {"bytes_cut_at_a_character", 13, true, Letters::kAny, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87",
            "Za\xC5\xBC\xC3\xB3\xC5\x82.mp3"},
        PlayerNameCase {"characters", 10, false, Letters::kAny, "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g",
            "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.mp3"},
        PlayerNameCase {"plain_cyrillic", 31, false, Letters::kPlainLatin,
            "01 \xD0\x96\xD0\xB8\xD0\xB7\xD0\xBD\xD1\x8C", "01 Zizn'.mp3"},
        PlayerNameCase {"plain_accents_and_quotes", 31, false, Letters::kPlainLatin,
            "Caf\xC3\xA9 \xE2\x80\x9CLive\xE2\x80\x9D", "Cafe _Live_.mp3"},
        PlayerNameCase {"plain_keeps_the_number_at_31", 31, false, Letters::kPlainLatin, "117 " + std::string(40, 'x'),
            "117 " + std::string(23, 'x') + ".mp3", 0, 3},
        PlayerNameCase {"old_8_3", 12, true, Letters::kOld, "01 Road Song", "01_ROAD_.MP3"},
        PlayerNameCase {"old_keeps_a_late_number", 12, true, Letters::kOld, "Road Song 042", "ROAD_042.MP3", 10, 3},
        PlayerNameCase {"old_transliterated", 12, true, Letters::kOld, "\xC3\x9F\xC3\xA9", "SSE.MP3"}),
    CaseName());

} // namespace
