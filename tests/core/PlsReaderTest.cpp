/*
 * Checks CPlsReader on two levels: a table of single lines, each with the song it should give or
 * none, and one whole playlist. The table pins down how a key is matched and its value turned into
 * a path, the whole playlist how lines combine into a list. The table's rows share one test body,
 * so a new line rule needs only a new row.
 */
#include "playlist/PlsReader.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/ReadPlaylist.h"

namespace {

using PlsLineRule = PlaylistLineTest<CPlsReader>;

// A line whose key begins with "File" names a song: everything after the first "=", completed
// against the playlist's folder when it is relative, backslashes turned into separators; blank
// values and streams name none.
TEST_P(PlsLineRule, TakesTheValueOfFileKeys)
{
    ExpectTheRowsResult("Road.pls");
}

// A row with std::nullopt expects no song. Only the key's beginning counts, so "Files=3" gives the
// relative path "3" and thus "{dir}3". A blank after "=" stays part of the value: " /srv/Song.mp3"
// does not start with "/", so it is completed like a relative path. The byte order mark is a
// literal of its own because "\xBF" directly before "File1" would take the "F" as another hex
// digit.
INSTANTIATE_TEST_SUITE_P(Cases, PlsLineRule,
    ::testing::Values(PlaylistLineCase {"section_header", "[playlist]", std::nullopt},
        PlaylistLineCase {"file_entry", R"(File1=C:\Music\Song.mp3)", "C:/Music/Song.mp3"},
        PlaylistLineCase {"upper_case_key", R"(FILE2=D:\Other\Song.mp3)", "D:/Other/Song.mp3"},
        PlaylistLineCase {"lower_case_key", "file7=/srv/Song.mp3", "/srv/Song.mp3"},
        PlaylistLineCase {"relative_completed", "File3=Live\\Song.mp3", "{dir}Live/Song.mp3"},
        PlaylistLineCase {"title", "Title1=Song", std::nullopt},
        PlaylistLineCase {"entry_count", "NumberOfEntries=3", std::nullopt},
        PlaylistLineCase {"leading_blank_kept_as_written", R"(File4= /srv/Song.mp3)", "{dir} /srv/Song.mp3"},
        PlaylistLineCase {"only_first_equals_separates", R"(File5=C:\Music\a=b.mp3)", "C:/Music/a=b.mp3"},
        PlaylistLineCase {"no_equals", "File6", std::nullopt}, PlaylistLineCase {"any_file_key", "Files=3", "{dir}3"},
        PlaylistLineCase {"empty_value", "File1=", std::nullopt},
        PlaylistLineCase {"blank_value", "File1= \t ", std::nullopt},
        PlaylistLineCase {"web_address_is_a_stream", "File1=http://radio.example/a.mp3", std::nullopt},
        PlaylistLineCase {"stream_of_another_scheme", "File1=mms://radio.example/live", std::nullopt},
        PlaylistLineCase {"file_address", "File1=file:///srv/My%20Music/a.mp3", "/srv/My Music/a.mp3"},
        PlaylistLineCase {"file_address_of_another_host", "File1=file://nas/a.mp3", "file://nas/a.mp3"},
        PlaylistLineCase {"key_shorter_than_file", "Fil", std::nullopt},
        PlaylistLineCase {"byte_order_mark_skipped",
            "\xEF\xBB\xBF"
            "File1=/a.mp3",
            "/a.mp3"}),
    CaseName());

// A whole playlist gives its songs in line order; an empty value names no song.
TEST(PlsReader, ReadsAWholePlaylist)
{
    TestProfile::Reset();
    TempFolder temp;
    // File2 stands before File1, so sorting by the number in the key would fail the test. The
    // lines end in "\r\n" except the last, which has no line end; a "\r" left on a value would
    // show up in the paths.
    const std::string playlist = "[playlist]\r\nFile2=/b.mp3\r\nTitle2=B\r\nFile1=/a.mp3\r\nFile3=\r\n"
                                 "NumberOfEntries=3\r\nVersion=2";
    EXPECT_EQ(ReadPlaylist<CPlsReader>(temp, "x.pls", playlist, true), (std::vector<std::string> {"/b.mp3", "/a.mp3"}));
    // The same text must give the same songs with either value of the last argument.
    EXPECT_EQ(
        ReadPlaylist<CPlsReader>(temp, "x.pls", playlist, false), (std::vector<std::string> {"/b.mp3", "/a.mp3"}));
    // Reached even after a failed comparison, since EXPECT_EQ lets the test go on; ASSERT_EQ would
    // return before this reset.
    TestProfile::Reset();
}

} // namespace
