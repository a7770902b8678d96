#include "playlist/M3uReader.h"

#include <gtest/gtest.h>

#include "platform/FileError.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"

namespace {

using Songs = std::vector<std::string>;

class M3uReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { TestProfile::Reset(); }
    void TearDown() override { TestProfile::Reset(); }

    // Reads a playlist holding bytes, from /music/Road.m3u's point of view when the path is not given.
    Songs Read(const std::string& bytes, bool mp3Only = false)
    {
        const std::string path = m_folder.Write("Road.m3u", bytes);
        CM3uReader reader;
        reader.ReadPlaylist(path, mp3Only);
        return reader.GetSongs().ToStrings();
    }

    std::string Folder() const { return m_folder.Path() + "/"; }

    TempFolder m_folder;
};

struct LineCase
{
    const char* name;
    std::string line;
    std::optional<std::string> expected; // {dir}: the playlist's folder; none: the line is rejected
};

class M3uLineRule : public M3uReaderTest, public ::testing::WithParamInterface<LineCase>
{
};

// Each line is a comment, a web address, or a path completed against the playlist's folder.
TEST_P(M3uLineRule, TurnsALineIntoASongPath)
{
    const Songs songs = Read(GetParam().line + "\n");
    if (!GetParam().expected) {
        EXPECT_TRUE(songs.empty());
        return;
    }
    std::string expected = *GetParam().expected;
    if (const size_t at = expected.find("{dir}"); at != std::string::npos) {
        expected.replace(at, 5, Folder());
    }
    ASSERT_EQ(songs.size(), 1U);
    EXPECT_EQ(songs[0], expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, M3uLineRule,
    ::testing::Values(LineCase {"comment", "#any comment", std::nullopt},
        LineCase {"directive", "#EXTINF:123,Artist - Title", std::nullopt},
        LineCase {"indented_comment", " \t#EXTINF:123,Artist - Title", std::nullopt},
        LineCase {"blank_line", " \t ", std::nullopt}, LineCase {"empty_line", "", std::nullopt},
        LineCase {"web_address", "http://radio.example/stream.mp3", std::nullopt},
        LineCase {"web_address_upper_case", "HTTPS://radio.example/stream.mp3", std::nullopt},
        LineCase {"stream_mms", "mms://radio.example/live", std::nullopt},
        LineCase {"stream_rtsp", "rtsp://radio.example/live.mp3", std::nullopt},
        LineCase {"stream_ftp", "ftp://files.example/a.mp3", std::nullopt},
        LineCase {"stream_after_blanks", "  http://radio.example/a.mp3", std::nullopt},
        LineCase {"http_without_scheme_is_a_folder", R"(httpdocs\Song.mp3)", "{dir}httpdocs/Song.mp3"},
        LineCase {"band_named_like_a_scheme", "Httpster/01 Intro.mp3", "{dir}Httpster/01 Intro.mp3"},
        LineCase {"digit_and_colon_is_a_name", "1:Intro.mp3", "{dir}1:Intro.mp3"},
        LineCase {"letter_colon_name_is_relative", "a:b.mp3", "{dir}a:b.mp3"},
        LineCase {"name_only", "Song.mp3", "{dir}Song.mp3"},
        LineCase {"relative_windows_folder", R"(Live\Song.mp3)", "{dir}Live/Song.mp3"},
        LineCase {"relative_native_folder", "Live/Song.mp3", "{dir}Live/Song.mp3"},
        LineCase {"rooted_windows_folder", R"(\Other\Song.mp3)", "/Other/Song.mp3"},
        LineCase {"absolute_native_path", "/srv/music/Song.mp3", "/srv/music/Song.mp3"},
        LineCase {"drive_kept_as_it_stands", R"(D:\Other\Song.mp3)", "D:/Other/Song.mp3"},
        LineCase {"network_path", R"(\\server\share\Song.mp3)", "//server/share/Song.mp3"},
        LineCase {"byte_order_mark_then_comment", "\xEF\xBB\xBF#EXTM3U", std::nullopt},
        LineCase {"byte_order_mark_then_song", "\xEF\xBB\xBFSong.mp3", "{dir}Song.mp3"},
        LineCase {"file_url", "file:///srv/My%20Music/a%2Bb.mp3", "/srv/My Music/a+b.mp3"},
        LineCase {"file_url_localhost", "file://localhost/srv/x.mp3", "/srv/x.mp3"},
        LineCase {"file_url_upper_case", "FILE:///srv/x.mp3", "/srv/x.mp3"},
        LineCase {"file_url_windows_drive", "file:///C:/Music/x.mp3", "C:/Music/x.mp3"},
        LineCase {"file_url_bad_escapes_kept", "file:///a%zz%4.mp3", "/a%zz%4.mp3"},
        LineCase {"file_url_one_slash", "file:/srv/a%20b.mp3", "/srv/a b.mp3"},
        LineCase {"file_url_of_another_host_kept", "file://nas/share/x.mp3", "file://nas/share/x.mp3"},
        LineCase {"file_url_escaped_zero_kept", "file:///a%00b.mp3", "file:///a%00b.mp3"},
        LineCase {"empty_file_address", "file:", std::nullopt},
        LineCase {"empty_file_address_with_slashes", "file:///", std::nullopt},
        LineCase {"zero_byte_ends_the_line", std::string("A.mp3\0B.mp3", 11), "{dir}A.mp3"}),
    CaseName());

// "\r\n" and "\n" give the same paths; in a file with line feeds a lone "\r" is an ordinary byte,
// in a file without any (old Mac exports) it ends the line; the last line needs no line break.
TEST_F(M3uReaderTest, LineEndings)
{
    EXPECT_EQ(Read("a.mp3\r\nb.mp3\nc.mp3"), (Songs {Folder() + "a.mp3", Folder() + "b.mp3", Folder() + "c.mp3"}));
    EXPECT_EQ(Read("a.mp3\rb.mp3\r\n"), (Songs {Folder() + "a.mp3\rb.mp3"}));
    EXPECT_EQ(Read("#EXTM3U\r/m/a.mp3\rb.mp3\r\r"), (Songs {"/m/a.mp3", Folder() + "b.mp3"}));
    EXPECT_EQ(Read("/m/a.mp3\r/m/b.mp3"), (Songs {"/m/a.mp3", "/m/b.mp3"}));
    EXPECT_TRUE(Read("\r\n", false).empty());
    EXPECT_EQ(Read("only.mp3"), (Songs {Folder() + "only.mp3"}));
    // Only a mark at the very start of the file is skipped.
    EXPECT_EQ(Read("a.mp3\n\xEF\xBB\xBF"
                   "b.mp3\n"),
        (Songs {Folder() + "a.mp3",
            Folder()
                + "\xEF\xBB\xBF"
                  "b.mp3"}));
    EXPECT_TRUE(Read("\xEF\xBB\xBF").empty());
}

// A UTF-16 playlist, little- or big-endian, is read as its UTF-8 text; characters beyond the basic
// plane and a character cut by the end of the file come through without losing a line.
TEST_F(M3uReaderTest, Utf16Playlists)
{
    const std::u16string text = u"#EXTM3U\r\n/m/Caf\u00E9 \U0001F3B5.mp3\r\nLive\\b.mp3\r\n";
    std::string little = "\xFF\xFE";
    std::string big = "\xFE\xFF";
    for (const char16_t unit : text) {
        little += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
        big += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
    }
    const Songs expected {"/m/Caf\xC3\xA9 \xF0\x9F\x8E\xB5.mp3", Folder() + "Live/b.mp3"};
    EXPECT_EQ(Read(little), expected);
    EXPECT_EQ(Read(big), expected);
    EXPECT_EQ(Read(little + "/"), (Songs {expected[0], expected[1], Folder() + "\xEF\xBF\xBD"}));
    // Larger than a block, so that the decoded text is handed over in pieces.
    std::string many = "\xFF\xFE";
    for (int i = 0; i < 20000; ++i) {
        for (const char c : std::string("/m/song.mp3\n")) {
            many += {c, '\0'};
        }
    }
    EXPECT_EQ(Read(many).size(), 20000U);
}

// The playlist's own path is a path of this system: a backslash in its folder is part of a name;
// only the entries' backslashes are separators.
TEST_F(M3uReaderTest, BackslashInThePlaylistsFolderIsPartOfTheName)
{
    const std::string path = m_folder.Write("AC\\DC/Road.m3u", "Live\\a.mp3\n");
    CM3uReader reader;
    reader.ReadPlaylist(path, false);
    EXPECT_EQ(reader.GetSongs().ToStrings(), (Songs {Folder() + "AC\\DC/Live/a.mp3"}));
}

// Files without a song line give an empty list, which is no failure of the reader.
TEST_F(M3uReaderTest, EmptyAndCommentOnlyFiles)
{
    EXPECT_TRUE(Read("").empty());
    EXPECT_TRUE(Read("#EXTM3U\r\n#EXTINF:1,x\r\n").empty());
}

// An HLS manifest, a media playlist of segments or a master playlist of other playlists, is a
// stream: it names no songs, so nothing is missing either.
TEST_F(M3uReaderTest, HlsManifestIsAStream)
{
    for (const std::string& manifest : {
             std::string("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:9.97,\nseg0.ts\n"
                         "#EXTINF:9.97,\nseg1.ts\n#EXT-X-ENDLIST\n"),
             std::string("#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=128000\r\nlow/index.m3u8\r\n"),
         }) {
        CM3uReader reader;
        reader.ReadPlaylist(m_folder.Write("live.m3u8", manifest), true);
        EXPECT_TRUE(reader.IsStream());
        EXPECT_TRUE(reader.GetSongs().empty());
    }
    CM3uReader plain;
    plain.ReadPlaylist(m_folder.Write("plain.m3u", "#EXTM3U\n#EXTINF:1,x\na.mp3\n"), true);
    EXPECT_FALSE(plain.IsStream());
}

// With the filter on only paths ending in "mp3", in any letter case, pass; with it off every path does.
TEST_F(M3uReaderTest, Mp3Filter)
{
    const std::string playlist = "/m/Song.MP3\n/m/Song.mp3\n/m/Song.ogg\n/m/Songmp3\n/m/Song.Mp3 \n\n";
    EXPECT_EQ(Read(playlist, true), (Songs {"/m/Song.MP3", "/m/Song.mp3", "/m/Songmp3", "/m/Song.Mp3 "}));
    EXPECT_EQ(
        Read(playlist, false), (Songs {"/m/Song.MP3", "/m/Song.mp3", "/m/Song.ogg", "/m/Songmp3", "/m/Song.Mp3 "}));
}

// Duplicates stay, in playlist order.
TEST_F(M3uReaderTest, DuplicatesStay)
{
    EXPECT_EQ(Read("/a.mp3\n/b.mp3\n/a.mp3\n"), (Songs {"/a.mp3", "/b.mp3", "/a.mp3"}));
}

// Lines are seen whole when they and their line feed fit into one block, wherever the block
// edges fall; a longer line names no song and is passed over whole, up to its line feed.
TEST_F(M3uReaderTest, BlockEdges)
{
    constexpr size_t kBlock = CPlaylistReader::kBlockSize;

    // The first line's "\n" is the last byte of the first block.
    const std::string first = "/" + std::string(kBlock - 2, 'a');
    EXPECT_EQ(Read(first + "\n/next.mp3\n"), (Songs {first, "/next.mp3"}));

    // The second line starts in the first block and ends in the second.
    const std::string opening = "/" + std::string(kBlock - 101, 'b');
    const std::string across = "/" + std::string(199, 'c');
    EXPECT_EQ(Read(opening + "\n" + across + "\n/z.mp3"), (Songs {opening, across, "/z.mp3"}));

    // A line of a whole block and more before its "\n".
    const std::string overlong = "/" + std::string(kBlock + 49, 'd');
    EXPECT_EQ(Read(overlong + "\n/after.mp3\n"), (Songs {"/after.mp3"}));
    // An overlong comment (a long #EXTINF title) leaves no rest behind either, nor does a line of
    // several blocks.
    const std::string longComment = "#EXTINF:1," + std::string(kBlock + 10, 't');
    EXPECT_EQ(Read(longComment + "\r\n/after.mp3\r\n"), (Songs {"/after.mp3"}));
    EXPECT_EQ(Read("/a.mp3\n" + std::string(3 * kBlock, 'x') + "\n/b.mp3"), (Songs {"/a.mp3", "/b.mp3"}));

    // A file of exactly one block whose last line has no line break.
    const std::string fill = "/x.mp3\n" + std::string(kBlock - 7, 'e');
    EXPECT_EQ(Read(fill), (Songs {"/x.mp3", Folder() + std::string(kBlock - 7, 'e')}));
}

// A playlist that cannot be opened leaves by a FileError that names it and says why.
// A playlist gives at most a million songs; the reader says when it named more.
TEST_F(M3uReaderTest, TakesAMillionSongsAtMost)
{
    std::string lines;
    for (size_t i = 0; i <= CPlaylistReader::kMostSongs; ++i) {
        lines += "a.mp3\n";
    }
    CM3uReader reader;
    reader.ReadPlaylist(m_folder.Write("Big.m3u", lines), true);
    EXPECT_EQ(reader.GetSongs().size(), CPlaylistReader::kMostSongs);
    EXPECT_TRUE(reader.IsCapped());
    lines.resize(lines.size() - 6);
    CM3uReader exact;
    exact.ReadPlaylist(m_folder.Write("Exact.m3u", lines), true);
    EXPECT_EQ(exact.GetSongs().size(), CPlaylistReader::kMostSongs);
    EXPECT_FALSE(exact.IsCapped());
}

TEST_F(M3uReaderTest, UnopenablePlaylistThrows)
{
    CM3uReader reader;
    const std::string missing = m_folder / "gone.m3u";
    try {
        reader.ReadPlaylist(missing, true);
        FAIL() << "no error";
    } catch (const platform::FileError& error) {
        EXPECT_EQ(error.Path(), missing);
        EXPECT_EQ(error.Reason(), "No such file or directory");
    }
    EXPECT_TRUE(reader.GetSongs().empty());
    EXPECT_THROW(reader.ReadPlaylist(m_folder.MakeFolder("folder.m3u"), true), platform::FileError);
}

} // namespace
