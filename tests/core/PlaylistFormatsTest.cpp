#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>

#include "playlist/AsxReader.h"
#include "playlist/CueReader.h"
#include "playlist/WplReader.h"
#include "playlist/XspfReader.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"

namespace fs = std::filesystem;

namespace {

using Songs = std::vector<std::string>;

// The playlists under tests/data/playlists, written as their programs write them, copied into a
// temporary folder ("@MUSIC@" becoming its path) beside the songs they name.
class PlaylistFormatsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::Reset();
        for (const auto& entry : fs::recursive_directory_iterator(ZOBREL_TEST_DATA "/playlists")) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const std::string original = ReadWholeFile(entry.path());
            std::string text;
            size_t done = 0;
            for (size_t at = original.find("@MUSIC@"); at != std::string::npos; at = original.find("@MUSIC@", done)) {
                text.append(original, done, at - done).append(m_temp.Path());
                done = at + 7;
            }
            text.append(original, done);
            m_temp.Write(fs::relative(entry.path(), ZOBREL_TEST_DATA "/playlists"), text);
        }
        for (const char* song : {"Band/01 First Song.flac", "Band/02 Caf\xc3\xa9.mp3", "Band/03 100% Live #2.mp3",
                 "Band/04 Last.ogg", "Band/05 Salt & Pepper.mp3", "Band - Long Roads.flac"}) {
            m_temp.Write(song, "audio");
        }
    }
    void TearDown() override { TestProfile::Reset(); }

    template <typename Reader>
    Songs Read(const std::string& name)
    {
        Reader reader;
        reader.ReadPlaylist(m_temp / name, false);
        Songs songs = reader.GetSongs().ToStrings();
        for (std::string& song : songs) {
            if (song.starts_with(m_temp.Path())) {
                song = std::string(1, '@').append(song, m_temp.Path().size());
            }
        }
        return songs;
    }

    TempFolder m_temp;
};

// A player's XSPF: addresses escaped; of several locations the first that names a file; a stream
// and an empty address are no songs.
TEST_F(PlaylistFormatsTest, XspfAsPlayersWriteIt)
{
    EXPECT_EQ(Read<CXspfReader>("player.xspf"), (Songs {"@/Band/01 First Song.flac", "@/Band/02 Caf\xc3\xa9.mp3"}));
}

// Locations relative to an xml:base on any level, its "." and ".." taken off as an address's are
// (not looked up through folders that do not exist); a raw path with "%" and "#" that are part of
// its name; an address escaped as a whole (a stream's is no song).
TEST_F(PlaylistFormatsTest, XspfBasesRawPathsAndEscapedAddresses)
{
    EXPECT_EQ(Read<CXspfReader>("relative.xspf"),
        (Songs {"@/Band/01 First Song.flac", "@/Band/03 100% Live #2.mp3", "@/Band/04 Last.ogg",
            "@/Band/05 Salt & Pepper.mp3"}));
}

// A file that is not well-formed (a raw "&", an end tag in another letter case) is read as
// players read it.
TEST_F(PlaylistFormatsTest, XspfThatIsNotWellFormed)
{
    EXPECT_EQ(Read<CXspfReader>("broken.xspf"), (Songs {"@/Band/01 First Song.flac", "@/Band/03 100% Live #2.mp3"}));
}

// Windows Media playlists: a line before the declaration, Windows separators, references.
TEST_F(PlaylistFormatsTest, WplAndZpl)
{
    const Songs expected {"@/Band/01 First Song.flac", "@/Band/05 Salt & Pepper.mp3", "D:/Music/Band/04 Last.ogg"};
    EXPECT_EQ(Read<CWplReader>("road.wpl"), expected);
    fs::copy_file(m_temp / "road.wpl", m_temp / "road.zpl");
    EXPECT_EQ(Read<CWplReader>("road.zpl"), expected);
}

// ASX in mixed letter case with a raw "&": of an entry's references the first that names a file
// (a stream is none); a referenced local playlist stands in its place, its own references read
// from its folder, and a loop back to the first playlist or a playlist on a server is not followed.
TEST_F(PlaylistFormatsTest, AsxWithReferencesAndNestedPlaylists)
{
    EXPECT_EQ(Read<CAsxReader>("road.asx"),
        (Songs {"@/Band/01 First Song.flac", "@/Band/05 Salt & Pepper.mp3", "@/more/../Band/04 Last.ogg"}));
}

// The older reference form that players also read from ".asx" files: "[Reference]", then a line
// "RefN=address" a song (a stream is none).
TEST_F(PlaylistFormatsTest, AsxInTheReferenceForm)
{
    EXPECT_EQ(Read<CAsxReader>("reference.asx"), (Songs {"@/Band/04 Last.ogg", "@/Band/05 Salt & Pepper.mp3"}));
}

// Playlists that name the next one ten times over are read once each: six such files give the one
// song at the end of the chain, not a hundred thousand copies of it.
TEST_F(PlaylistFormatsTest, AsxPlaylistsNamedManyTimesAreReadOnce)
{
    constexpr int kDepth = 5;
    for (int i = 0; i < kDepth; ++i) {
        std::string text = "<asx version=\"3.0\">";
        for (int r = 0; r < 10; ++r) {
            text += "<entryref href=\"fan" + std::to_string(i + 1) + ".asx\"/>";
        }
        m_temp.Write("fan" + std::to_string(i) + ".asx", text + "</asx>");
    }
    m_temp.Write("fan" + std::to_string(kDepth) + ".asx",
        "<asx version=\"3.0\"><entry><ref href=\"Band/04 Last.ogg\"/></entry></asx>");
    EXPECT_EQ(Read<CAsxReader>("fan0.asx"), (Songs {"@/Band/04 Last.ogg"}));
}

// CUE sheets: an album's one file; each audio file of a sheet once, in order, whether its tracks
// come before or after its FILE line, quoted or not; a data file is no song.
TEST_F(PlaylistFormatsTest, CueSheets)
{
    EXPECT_EQ(Read<CCueReader>("album.cue"), (Songs {"@/Band - Long Roads.flac"}));
    EXPECT_EQ(Read<CCueReader>("mixed.cue"), (Songs {"@/Track 02.wav", "@/Track03.mp3", "@/Caf\xe9.wav"}));
}

} // namespace
