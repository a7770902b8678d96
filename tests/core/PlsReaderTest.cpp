#include "playlist/PlsReader.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/ReadPlaylist.h"

namespace {

using PlsLineRule = PlaylistLineTest<CPlsReader>;

// A line whose key begins with "File" names a song: everything after the first "=", unchanged but
// for backslashes, which become the native separator.
TEST_P(PlsLineRule, TakesTheValueOfFileKeys)
{
    ExpectTheRowsResult("Road.pls");
}

INSTANTIATE_TEST_SUITE_P(Cases, PlsLineRule,
    ::testing::Values(PlaylistLineCase {"section_header", "[playlist]", std::nullopt},
        PlaylistLineCase {"file_entry", R"(File1=C:\Music\Song.mp3)", "C:/Music/Song.mp3"},
        PlaylistLineCase {"upper_case_key", R"(FILE2=D:\Other\Song.mp3)", "D:/Other/Song.mp3"},
        PlaylistLineCase {"lower_case_key", "file7=/srv/Song.mp3", "/srv/Song.mp3"},
        PlaylistLineCase {"relative_not_completed", "File3=Song.mp3", "Song.mp3"},
        PlaylistLineCase {"title", "Title1=Song", std::nullopt},
        PlaylistLineCase {"entry_count", "NumberOfEntries=3", std::nullopt},
        PlaylistLineCase {"leading_blank_kept", R"(File4= C:\Music\Song.mp3)", " C:/Music/Song.mp3"},
        PlaylistLineCase {"only_first_equals_separates", R"(File5=C:\Music\a=b.mp3)", "C:/Music/a=b.mp3"},
        PlaylistLineCase {"no_equals", "File6", std::nullopt}, PlaylistLineCase {"any_file_key", "Files=3", "3"},
        PlaylistLineCase {"empty_value", "File1=", ""},
        PlaylistLineCase {"web_address_kept", "File1=http://radio.example/a.mp3", "http://radio.example/a.mp3"},
        PlaylistLineCase {"key_shorter_than_file", "Fil", std::nullopt},
        PlaylistLineCase {"byte_order_mark_skipped",
            "\xEF\xBB\xBF"
            "File1=/a.mp3",
            "/a.mp3"}),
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
