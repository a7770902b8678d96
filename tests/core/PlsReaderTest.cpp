#include "playlist/PlsReader.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/ReadPlaylist.h"

namespace {

struct PlsLineCase
{
    const char* name;
    std::string line;
    std::optional<std::string> expected; // none: the line is rejected
};

class PlsLineRule : public ::testing::TestWithParam<PlsLineCase>
{
protected:
    void SetUp() override { TestProfile::Reset(); }
    void TearDown() override { TestProfile::Reset(); }
    TempFolder m_temp;
};

// A line whose key begins with "File" names a song: everything after the first "=", unchanged but
// for backslashes, which become the native separator.
TEST_P(PlsLineRule, TakesTheValueOfFileKeys)
{
    const auto songs = ReadPlaylist<CPlsReader>(m_temp, "Road.pls", GetParam().line + "\r\n");
    if (GetParam().expected) {
        EXPECT_EQ(songs, std::vector<std::string> {*GetParam().expected});
    } else {
        EXPECT_TRUE(songs.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PlsLineRule,
    ::testing::Values(PlsLineCase {"section_header", "[playlist]", std::nullopt},
        PlsLineCase {"file_entry", R"(File1=C:\Music\Song.mp3)", "C:/Music/Song.mp3"},
        PlsLineCase {"upper_case_key", R"(FILE2=D:\Other\Song.mp3)", "D:/Other/Song.mp3"},
        PlsLineCase {"lower_case_key", "file7=/srv/Song.mp3", "/srv/Song.mp3"},
        PlsLineCase {"relative_not_completed", "File3=Song.mp3", "Song.mp3"},
        PlsLineCase {"title", "Title1=Song", std::nullopt},
        PlsLineCase {"entry_count", "NumberOfEntries=3", std::nullopt},
        PlsLineCase {"leading_blank_kept", R"(File4= C:\Music\Song.mp3)", " C:/Music/Song.mp3"},
        PlsLineCase {"only_first_equals_separates", R"(File5=C:\Music\a=b.mp3)", "C:/Music/a=b.mp3"},
        PlsLineCase {"no_equals", "File6", std::nullopt}, PlsLineCase {"any_file_key", "Files=3", "3"},
        PlsLineCase {"empty_value", "File1=", ""},
        PlsLineCase {"web_address_kept", "File1=http://radio.example/a.mp3", "http://radio.example/a.mp3"},
        PlsLineCase {"key_shorter_than_file", "Fil", std::nullopt}),
    CaseName());

// A whole playlist gives its songs in line order; the mp3 filter drops the empty value.
TEST(PlsReader, ReadsAWholePlaylist)
{
    TestProfile::Reset();
    TempFolder temp;
    const std::string playlist = "[playlist]\r\nFile2=/b.mp3\r\nTitle2=B\r\nFile1=/a.mp3\r\nFile3=\r\n"
                                 "NumberOfEntries=3\r\nVersion=2";
    EXPECT_EQ(ReadPlaylist<CPlsReader>(temp, "x.pls", playlist, true), (std::vector<std::string> {"/b.mp3", "/a.mp3"}));
    EXPECT_EQ(
        ReadPlaylist<CPlsReader>(temp, "x.pls", playlist, false), (std::vector<std::string> {"/b.mp3", "/a.mp3", ""}));
    TestProfile::Reset();
}

} // namespace
