#include "playlist/SongLocator.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>

#include "platform/TextEncoding.h"
#include "playlist/M3uReader.h"
#include "playlist/PlaylistEntry.h"
#include "playlist/PlsReader.h"
#include "support/CaseName.h"
#include "support/ReadPlaylist.h"

namespace {

// One row: a playlist line as another program wrote it, and the file under the fixture folder that
// the search finds for it, or none when the song is missing. Mappings, when given, use "{root}".
struct LookupCase
{
    const char* name;
    std::string playlistName; // its extension chooses the format
    std::string line;
    std::optional<std::string> expected;
    std::string pathMap = {};
};

// The files a user's music folder holds; the playlists lie in lists/, beside music/.
const char* const kFiles[] = {
    "music/Song.mp3",
    "music/ABBA/Gold/01 Waterloo.mp3",
    "music/Caf\xC3\xA9/Cr\xC3\xA8me.mp3",
    "music/My Song.mp3",
    "music/100%25.mp3",
    "music/100%.mp3",
    "music/dup/A.mp3",
    "music/dup/a.mp3",
    "music/Live/Folder.mp3/keep.txt",
    "music/Ame\xCC\x81lie.mp3", // stored decomposed, as macOS writes it
    "music/\xC5\x81\xC3\xB3"
    "d\xC5\xBA.mp3",                                                                               // central European
    "music/\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE/\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0.mp3", // Cyrillic
    "lists/Near.mp3",
};

class SongLookup : public ::testing::TestWithParam<LookupCase>
{
protected:
    void SetUp() override
    {
        TestProfile::StoreRawInt("ignore non mp3", 0);
        for (const char* file : kFiles) {
            m_root.Write(file, file);
        }
    }
    void TearDown() override { TestProfile::Reset(); }

    // Reads the row's line as a one-line playlist and looks for the song it names.
    std::optional<std::string> Lookup()
    {
        const LookupCase& row = GetParam();
        const std::string playlist = m_root.Write("lists/" + row.playlistName, row.line + "\r\n");
        std::vector<std::string> songs = row.playlistName.ends_with(".pls")
            ? ReadPlaylist<CPlsReader>(m_root, "lists/" + row.playlistName, "[playlist]\r\n" + row.line + "\r\n")
            : ReadPlaylist<CM3uReader>(m_root, "lists/" + row.playlistName, row.line + "\r\n");
        EXPECT_EQ(songs.size(), 1U);
        std::string map = row.pathMap;
        for (size_t at = map.find("{root}"); at != std::string::npos; at = map.find("{root}")) {
            map.replace(at, 6, m_root.Path());
        }
        CSongLocator locator(PlaylistEntry::FolderOf(playlist), CPathMap::FromText(map));
        std::string found;
        platform::SourceFile file;
        if (songs.empty() || !locator.Locate(songs.front(), found, file)) {
            return std::nullopt;
        }
        return std::filesystem::path(found).lexically_normal().lexically_relative(m_root.Path()).string();
    }

    TempFolder m_root;
};

// Entries missing as written are found under the spellings that their own players accept; what an
// entry names as written always wins; folders, other hosts and unmapped Windows paths stay missing.
TEST_P(SongLookup, FindsTheFileThatTheEntryMeans)
{
    EXPECT_EQ(Lookup(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SongLookup,
    ::testing::Values(LookupCase {"as_written", "a.m3u", "../music/Song.mp3", "music/Song.mp3"},
        LookupCase {"letter_case_in_every_folder", "a.m3u", R"(..\MUSIC\abba\GOLD\01 waterloo.MP3)",
            "music/ABBA/Gold/01 Waterloo.mp3"},
        LookupCase {
            "windows_1252_name", "a.m3u", "..\\music\\Caf\xE9\\Cr\xE8me.mp3", "music/Caf\xC3\xA9/Cr\xC3\xA8me.mp3"},
        LookupCase {"windows_1252_and_letter_case", "a.m3u", "..\\MUSIC\\CAF\xC9\\cr\xE8me.mp3",
            "music/Caf\xC3\xA9/Cr\xC3\xA8me.mp3"},
        LookupCase {"percent_escapes", "a.m3u", "../music/My%20Song.mp3", "music/My Song.mp3"},
        LookupCase {"escapes_and_letter_case", "a.m3u", "../Music/my%20song.mp3", "music/My Song.mp3"},
        LookupCase {"literal_percent_wins", "a.m3u", "../music/100%25.mp3", "music/100%25.mp3"},
        LookupCase {"escaped_zero_never_decoded", "a.m3u", "../music/Song%00.mp3", std::nullopt},
        LookupCase {"surrounding_blanks", "a.pls", "File1 = ../music/Song.mp3 \t", "music/Song.mp3"},
        LookupCase {"first_in_byte_order", "a.m3u", "../music/DUP/a.MP3", "music/dup/A.mp3"},
        LookupCase {"exact_name_before_other_case", "a.m3u", "../music/dup/a.mp3", "music/dup/a.mp3"},
        LookupCase {"folder_is_no_song", "a.m3u", "../music/Live/Folder.mp3", std::nullopt},
        LookupCase {"relative_to_the_playlist", "a.pls", "File1=Near.mp3", "lists/Near.mp3"},
        LookupCase {
            "composed_name_finds_decomposed_file", "a.m3u", "../music/Am\xC3\xA9lie.mp3", "music/Ame\xCC\x81lie.mp3"},
        LookupCase {"decomposed_name_finds_composed_file", "a.m3u", "../music/Cafe\xCC\x81/Cre\xCC\x80me.mp3",
            "music/Caf\xC3\xA9/Cr\xC3\xA8me.mp3"},
        LookupCase {"windows_1250_name", "a.m3u",
            "..\\music\\\xA3\xF3"
            "d\x9F.mp3",
            "music/\xC5\x81\xC3\xB3"
            "d\xC5\xBA.mp3"},
        LookupCase {"windows_1251_names", "a.m3u", "..\\music\\\xCA\xE8\xED\xEE\\\xC3\xF0\xF3\xEF\xEF\xE0.mp3",
            "music/\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE/\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0.mp3"},
        LookupCase {"carried_relative_to_a_folder_above", "a.m3u", "music/ABBA/Gold/01 Waterloo.mp3",
            "music/ABBA/Gold/01 Waterloo.mp3"},
        LookupCase {"carried_from_a_device_root", "a.m3u", "/music/ABBA/Gold/01 Waterloo.mp3",
            "music/ABBA/Gold/01 Waterloo.mp3"},
        LookupCase {"from_the_root_of_the_playlists_device", "a.m3u", "/Near.mp3", "lists/Near.mp3"},
        LookupCase {"from_the_windows_root_of_the_playlists_device", "a.pls", "File1=\\NEAR.mp3", "lists/Near.mp3"},
        LookupCase {"carried_with_other_letter_case", "a.pls", "File1=\\MUSIC\\abba\\gold\\01 waterloo.mp3",
            "music/ABBA/Gold/01 Waterloo.mp3"},
        LookupCase {"drive_without_map", "a.m3u", R"(C:\Music\Song.mp3)", std::nullopt},
        LookupCase {"drive_mapped", "a.m3u", R"(c:\Music\ABBA\gold\01 Waterloo.mp3)", "music/ABBA/Gold/01 Waterloo.mp3",
            "C:/MUSIC={root}/music"},
        LookupCase {"drive_root_mapped", "a.pls", "File1=D:\\Song.mp3", "music/Song.mp3", "d:={root}/music"},
        LookupCase {"longest_mapping_wins", "a.m3u", R"(E:\Music\Song.mp3)", "music/Song.mp3",
            "E:\\={root}/lists\nE:\\Music={root}/music"},
        LookupCase {
            "mapped_entry_that_names_no_file", "a.m3u", R"(C:\Music\Gone.mp3)", std::nullopt, "C:\\Music={root}/music"},
        LookupCase {
            "network_path_mapped", "a.m3u", R"(\\NAS\Media\Song.mp3)", "music/Song.mp3", "\\\\nas\\media={root}/music"},
        LookupCase {"file_address_with_drive_mapped", "a.m3u", "file:///C:/Music/My%20Song.mp3", "music/My Song.mp3",
            "C:\\Music={root}/music"},
        LookupCase {"file_address_of_another_host", "a.m3u", "file://nas/music/Song.mp3", std::nullopt,
            "\\\\nas\\music={root}/music"},
        LookupCase {"phone_storage_mapped", "a.m3u", "/storage/emulated/0/Song.mp3", "music/Song.mp3",
            "/storage/emulated/0={root}/music"},
        LookupCase {"folder_with_equals_mapped", "a.m3u", R"(D:\a=b\Music\Song.mp3)", "music/Song.mp3",
            "D:\\a=b\\Music={root}/music"}),
    CaseName());

// A Windows drive path is never looked up in the working folder, even where it names a file there.
TEST(SongLocator, NeverLooksInTheWorkingFolder)
{
    TempFolder root;
    root.Write("C:/Music/Song.mp3", "in the working folder");
    const std::string before = std::filesystem::current_path();
    ASSERT_EQ(::chdir(root.Path().c_str()), 0);
    CSongLocator locator(root / "lists/", CPathMap());
    std::string found;
    platform::SourceFile file;
    const bool located = locator.Locate("C:/Music/Song.mp3", found, file);
    ASSERT_EQ(::chdir(before.c_str()), 0);
    EXPECT_FALSE(located) << found;
}

// Missing entries are shown in the code page in which the playlist's other entries named their
// files, never read in another one (which would give wrong letters); with none learnt they stay as
// they are, for the front end to escape what is no text.
TEST(SongLocator, MissingEntriesAreReadInThePlaylistsCodePage)
{
    TempFolder root;
    root.Write("music/\xD0\x9A\xD0\xB8\xD0\xBD\xD0\xBE.mp3", "found"); // "Kino", Cyrillic
    root.MakeFolder("lists");
    CSongLocator locator(root / "lists/", CPathMap());
    const std::string missing = root / "lists/../music/\xC3\xF0\xF3\xEF\xEF\xE0.mp3"; // "Gruppa" in 1251
    EXPECT_EQ(locator.Readable(missing), missing) << "nothing learnt yet";
    std::string found;
    platform::SourceFile file;
    ASSERT_TRUE(locator.Locate(root / "lists/../music/\xCA\xE8\xED\xEE.mp3", found, file));
    EXPECT_EQ(locator.Readable(missing), root / "lists/../music/\xD0\x93\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0.mp3");
    EXPECT_EQ(platform::ReadableText("caf\xE9 \xD0\x9A \xE2\x99"), "caf\\xe9 \xD0\x9A \\xe2\\x99");
}

// Mappings are a drive, a network path or another system's absolute folder, "=", and an absolute
// folder; anything else is refused. The first "=/" splits, so a Windows folder may hold "=".
TEST(PathMap, ParsesOnlyWholeMappings)
{
    for (const char* good : {R"(D:\Music=/srv/music)", "d:=/mnt/d", "C:/=/c", R"(\\NAS\music=/mnt/nas)",
             R"(D:\a=/srv/x=y)", "/storage/emulated/0=/media/phone", R"(D:\a=b\Music=/srv)"}) {
        EXPECT_TRUE(CPathMap::ParseMapping(good)) << good;
    }
    for (const char* bad : {"D:\\Music", "D:\\Music=relative/folder", "Music=/srv", "1:=/x", "\\\\=/x", "=/x",
             "D:Music=/x", "D:\\Music=/srv\r/music"}) {
        EXPECT_FALSE(CPathMap::ParseMapping(bad)) << bad;
    }
    EXPECT_EQ(CPathMap::ParseMapping(R"(D:\a=/srv/x=y)")->native, "/srv/x=y");
    EXPECT_EQ(CPathMap::ParseMapping(R"(D:\a=b\Music=/srv)")->windows, R"(D:\a=b\Music)");
    // The Windows side ends at a separator: D:\Music does not take D:\Musicals.
    EXPECT_FALSE(CPathMap::FromText("D:\\Music=/m").Apply("D:/Musicals/a.mp3"));
    EXPECT_EQ(CPathMap::FromText("D:\\Music\\=/m/").Apply("d:/music/a.mp3"), "/m/a.mp3");
    // A map written with CR LF line ends maps as one written with LF.
    EXPECT_EQ(CPathMap::FromText("E:\\=/e\r\nD:\\Music=/m\r\n").Apply("D:\\Music\\a.mp3"), "/m/a.mp3");
}

} // namespace
