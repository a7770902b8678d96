#include "cli/HeadlessFrontEnd.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "cli/HeadlessOptions.h"
#include "cli/PrintableText.h"
#include "disc/DiscSize.h"
#include "support/AudioMaker.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/Unprivileged.h"

namespace fs = std::filesystem;

namespace {

struct UsageErrorCase
{
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
};

class HeadlessUsageError : public ::testing::TestWithParam<UsageErrorCase>
{
};

// A bad command line is refused with a message that names the bad option or value.
TEST_P(HeadlessUsageError, NamesWhatIsWrong)
{
    std::string error;
    EXPECT_FALSE(HeadlessOptions::Parse(GetParam().arguments, error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Cases, HeadlessUsageError,
    ::testing::Values(UsageErrorCase {"unknown_option", {"--frobnicate"}, "unknown option '--frobnicate'"},
        UsageErrorCase {
            "missing_value", {"--split"}, "option '--split' needs a value: a number of subfolders from 1 to 1000"},
        UsageErrorCase {"bad_method", {"--renumber", "fancy"},
            "bad value 'fancy' for '--renumber': it takes none, prefix, replace or smart"},
        UsageErrorCase {
            "split_zero", {"--split=0"}, "bad value '0' for '--split': it takes a number of subfolders from 1 to 1000"},
        UsageErrorCase {"split_not_a_number", {"--split", "12x"},
            "bad value '12x' for '--split': it takes a number of subfolders from 1 to 1000"},
        UsageErrorCase {"empty_target", {"--target="}, "bad value '' for '--target': it takes a folder"},
        UsageErrorCase {"odd_bitrate", {"--bitrate", "100"},
            "bad value '100' for '--bitrate': it takes vbr or an MP3 bitrate in kbps: 32, 40, 48, 56, 64, 80, 96, "
            "112, 128, 160, 192, 224, 256 or 320"},
        UsageErrorCase {"map_without_folder", {"--map", "D:\\Music"},
            "bad value 'D:\\Music' for '--map': it takes a folder that playlists name (a Windows drive or share, or "
            "another system's absolute folder), '=' and an absolute folder here, e.g. 'D:\\Music=/srv/music'"},
        UsageErrorCase {"map_to_relative_folder", {"--map=D:=music"},
            "bad value 'D:=music' for '--map': it takes a folder that playlists name (a Windows drive or share, or "
            "another system's absolute folder), '=' and an absolute folder here, e.g. 'D:\\Music=/srv/music'"}),
    CaseName());

// Options are read in both spellings, the last of two opposites wins, and "--" ends the options.
TEST(HeadlessOptions, ReadsEveryOption)
{
    std::string error;
    const auto options = HeadlessOptions::Parse(
        {"--target", "/burn", "--renumber=replace", "--split", "7", "--no-split", "--no-clean", "--ignore-missing",
            "--all-files", "--verify", "--convert", "--bitrate=192", "--yes", "--dry-run", "--", "--odd name.m3u"},
        error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->targetDir, "/burn");
    EXPECT_EQ(options->renumberMethod, 2);
    EXPECT_EQ(options->subdirCount, 7);
    EXPECT_EQ(options->splitIntoSubdirs, false);
    EXPECT_EQ(options->cleanTargetDir, false);
    EXPECT_EQ(options->ignoreMissing, true);
    EXPECT_EQ(options->ignoreNonMp3, false);
    EXPECT_EQ(options->verifyCopies, true);
    EXPECT_EQ(options->convertToMp3, true);
    EXPECT_EQ(options->mp3Bitrate, 192);
    EXPECT_EQ(HeadlessOptions::Parse({"--bitrate", "vbr"}, error)->mp3Bitrate, 0);
    EXPECT_TRUE(options->yes && options->dryRun && !options->save);
    EXPECT_EQ(options->playlists, std::vector<std::string> {"--odd name.m3u"});
}

class HeadlessRun : public ::testing::Test
{
protected:
    void SetUp() override { TestProfile::ResetToPlainCopies(); }
    void TearDown() override { TestProfile::Reset(); }

    int Run(std::vector<std::string> arguments, const std::string& input = {}, bool terminal = false,
        bool outShowsErr = false)
    {
        m_in.str(input);
        m_out.str({});
        m_err.str({});
        return HeadlessFrontEnd::Run(arguments, {m_in, m_out, m_err, terminal, terminal ? 60 : 0, outShowsErr});
    }

    // A playlist of songs under music/; names starting with "-" are listed but not made.
    std::string Playlist(const std::vector<std::string>& names)
    {
        std::string bytes;
        for (const std::string& name : names) {
            if (name.starts_with("-")) {
                bytes += "music/" + name.substr(1) + "\n";
            } else {
                m_temp.Write("music/" + name, name);
                bytes += "music/" + name + "\n";
            }
        }
        return m_temp.Write("Road.m3u", bytes);
    }

    TempFolder m_temp;
    std::istringstream m_in;
    std::ostringstream m_out;
    std::ostringstream m_err;
};

// A finished run prints the final status text on standard output and the progress on standard
// error, a line per copy when that is no terminal, and exits with 0.
TEST_F(HeadlessRun, CopiesAndPrintsTheFinalStatus)
{
    EXPECT_EQ(Run({Playlist({"a.mp3", "b.mp3"})}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(),
        "Parsing playlist... done. Found 2 songs.\nLet's see if all songs are there... done. 0 files are missing.\n"
        "Creating directories... done.\nCopying files... done.\nWe're finnish. (Suomi anyone?)\n2 songs were copied "
        "to "
            + m_temp / "Road/.\n");
    EXPECT_NE(m_err.str().find("Copying files... 1\nCopying files... 2\n"), std::string::npos) << m_err.str();
    EXPECT_TRUE(fs::exists(m_temp / "Road/b.mp3"));
}

// Where standard output is standard error ("2>&1"), the report is read once: the final status adds
// only the lines that the progress did not write.
TEST_F(HeadlessRun, OneStreamForBothReadsTheReportOnce)
{
    ASSERT_EQ(Run({Playlist({"a.mp3", "b.mp3"})}, {}, false, true), HeadlessFrontEnd::kAllCopied);
    const std::string both = m_err.str() + m_out.str();
    EXPECT_EQ(m_out.str(), "2 songs were copied to " + m_temp / "Road/.\n");
    const std::string once = "Parsing playlist... done. Found 2 songs.\n";
    EXPECT_EQ(both.find(once), both.rfind(once)) << both;
}

// On a terminal the progress is one live line, cut to the terminal's width and cleared at the end.
TEST_F(HeadlessRun, TerminalGetsOneLiveLine)
{
    Run({Playlist({"a.mp3", "b.mp3"})}, {}, true);
    std::string err = m_err.str();
    EXPECT_NE(err.find("\r\033[KParsing playlist... \r\033[K"), std::string::npos) << err;
    EXPECT_NE(err.find("\r\033[KCopying files... "), std::string::npos) << err;
    EXPECT_EQ(err.find('\n'), std::string::npos) << err;
    EXPECT_TRUE(err.ends_with("\r\033[K"));

    // A long report (this one names a long path) is cut to the terminal's 60 columns.
    Run({m_temp / std::string(100, 'n') + ".m3u"}, {}, true);
    err = m_err.str();
    for (size_t start = 0; (start = err.find("\033[K", start)) != std::string::npos; start += 3) {
        EXPECT_LT(std::min(err.find('\r', start), err.size()) - start - 3, 60U) << err;
    }
}

// Missing songs go to standard error in playlist order; without a terminal and without --yes the
// job stops (status 1), with --yes it goes on.
TEST_F(HeadlessRun, MissingSongsNeedYesWithoutATerminal)
{
    const std::string playlist = Playlist({"a.mp3", "-gone1.mp3", "-gone2.mp3"});
    EXPECT_EQ(Run({playlist}), HeadlessFrontEnd::kStoppedEarly);
    EXPECT_NE(m_err.str().find(m_temp / "music/gone1.mp3\n" + m_temp / "music/gone2.mp3\n"), std::string::npos);
    EXPECT_EQ(m_out.str(), "You stopped the work 'cause there were files on your playlist not found.\n");
    EXPECT_FALSE(fs::exists(m_temp / "Road"));

    EXPECT_EQ(Run({"--yes", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_TRUE(fs::exists(m_temp / "Road/a.mp3"));
}

// The erase question is answered from the terminal; a "no" leaves the folder as it was.
TEST_F(HeadlessRun, EraseQuestionAnsweredFromTheTerminal)
{
    const std::string playlist = Playlist({"a.mp3"});
    m_temp.Write("Road/keep.mp3", "keep");
    EXPECT_EQ(Run({"--no-clean", playlist}, "maybe\nn\n", true), HeadlessFrontEnd::kStoppedEarly);
    EXPECT_TRUE(fs::exists(m_temp / "Road/keep.mp3"));
    EXPECT_NE(m_err.str().find("Target directory " + m_temp / "Road/"
                  + " exists. Erase all its contents?\nIt holds what Zobrel did not make: keep.mp3 (1 file and 0 "
                    "folders in all). [y/n] "),
        std::string::npos);

    EXPECT_EQ(Run({"--no-clean", playlist}, "y\n", true), HeadlessFrontEnd::kAllCopied);
    EXPECT_FALSE(fs::exists(m_temp / "Road/keep.mp3"));
}

// A finished job with failed copies exits with 3, and names each with its reason.
TEST_F(HeadlessRun, FailedCopiesExitWithThree)
{
    const std::string playlist = m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n");
    m_temp.Write("music/a.mp3", "a");
    m_temp.Write("music/b.mp3", "b");
    fs::permissions(m_temp / "music/b.mp3", fs::perms::none);
    // "nobody" reads the playlist and writes the output folder in here too
    fs::permissions(m_temp.Path(), fs::perms::all);
    fs::permissions(m_temp / "music",
        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read
            | fs::perms::others_exec);
    EXPECT_TRUE(AsUnprivileged([&] {
        return Same("status", std::to_string(Run({playlist})), std::to_string(HeadlessFrontEnd::kSomeFailed))
            && Same("report",
                std::to_string(m_out.str().find("1 song could not be copied: "
                                   + m_temp
                                       / "music/b.mp3 (Permission "
                                         "denied).\nWe're finnish.")
                    != std::string::npos),
                "1")
            && Same("reason",
                std::to_string(m_err.str().find("Could not copy " + m_temp / "music/b.mp3: Permission denied\n")
                    != std::string::npos),
                "1");
    }));
}

// A dry run lists what becomes of each song, its file and its copy, says that the folder would
// be erased after a question (it holds what no job made), and changes nothing on disk.
TEST_F(HeadlessRun, DryRunListsAndTouchesNothing)
{
    const std::string playlist = Playlist({"a.mp3", "-gone.mp3", "b.mp3", "c.flac"});
    m_temp.Write("Road/keep.mp3", "keep");
    EXPECT_EQ(Run({"--dry-run", "--mp3-only", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(),
        "copy\t" + m_temp / "music/a.mp3\t" + m_temp / "Road/a.mp3\ncopy\t" + m_temp / "music/b.mp3\t"
            + m_temp / "Road/b.mp3\n");
    EXPECT_NE(m_err.str().find(m_temp / "music/gone.mp3"), std::string::npos);
    EXPECT_NE(m_err.str().find("erase: " + m_temp / "Road/ (after asking"), std::string::npos) << m_err.str();
    EXPECT_NE(m_err.str().find("left out: " + m_temp / "music/c.flac\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(m_temp / "Road/keep.mp3"));
    EXPECT_FALSE(fs::exists(m_temp / "Road/a.mp3"));
}

// Several playlists run one after the other, each into its own folder as if it were given alone;
// a fixed output folder gets a folder for each, as a set kept in step (with its record and each
// member's playlist). The exit status is the worst of them.
TEST_F(HeadlessRun, SeveralPlaylistsRunInTurn)
{
    m_temp.Write("music/a.mp3", "a");
    m_temp.Write("music/b.mp3", "b");
    const std::string first = m_temp.Write("First.m3u", "music/a.mp3\n");
    const std::string second = m_temp.Write("Second.pls", "[playlist]\nFile1=music/b.mp3\nFile2=music/gone.mp3\n");
    const std::string third = m_temp.Write("Third.xspf",
        "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList><track>"
        "<location>music/b.mp3</location></track></trackList></playlist>");
    EXPECT_EQ(Run({first, second, third}), HeadlessFrontEnd::kStoppedEarly); // the missing song is not answered
    EXPECT_EQ(ReadWholeFile(m_temp / "First/a.mp3"), "a");
    EXPECT_FALSE(fs::exists(m_temp / "Second"));
    EXPECT_EQ(ReadWholeFile(m_temp / "Third/b.mp3"), "b");
    EXPECT_NE(m_err.str().find("Playlist 2 of 3: " + second + "\n"), std::string::npos);

    EXPECT_EQ(Run({"--ignore-missing", "--target", m_temp / "burn", first, second}), HeadlessFrontEnd::kAllCopied)
        << m_err.str();
    EXPECT_EQ(TreeOf(m_temp / "burn"),
        (std::vector<std::string> {
            ".zobrel-set", "First/First.m3u", "First/a.mp3", "Second/Second.m3u", "Second/b.mp3"}));
    EXPECT_EQ(
        Run({"--target", m_temp / "burn", first, m_temp.Write("other/First.pls", "")}), HeadlessFrontEnd::kUsageError);
    EXPECT_NE(m_err.str().find("would share the folder 'First' in " + m_temp / "burn"), std::string::npos);
}

// Songs that the job goes on without, unasked, are named each on a line, as the question names them.
TEST_F(HeadlessRun, SongsLeftOutUnaskedAreNamed)
{
    EXPECT_EQ(Run({"--ignore-missing", Playlist({"a.mp3", "-gone.mp3", "-lost.mp3"})}), HeadlessFrontEnd::kAllCopied);
    EXPECT_NE(m_err.str().find("Missing: " + m_temp / "music/gone.mp3\nMissing: " + m_temp / "music/lost.mp3\n"),
        std::string::npos)
        << m_err.str();
    EXPECT_NE(m_out.str().find("2 files are missing."), std::string::npos) << m_out.str();
}

// Going on without the missing songs when none is there is no success: the job says so, exit 1.
TEST_F(HeadlessRun, NoSongThereIsAFailure)
{
    EXPECT_EQ(Run({"--yes", Playlist({"-gone.mp3", "-lost.mp3"})}), HeadlessFrontEnd::kStoppedEarly);
    EXPECT_NE(m_out.str().find("None of the songs of the playlist is there, so nothing was copied."), std::string::npos)
        << m_out.str();
}

// A stream's manifest ends the job with what it is; no segment is called a missing song.
TEST_F(HeadlessRun, HlsManifestIsNoPlaylistOfSongs)
{
    const std::string manifest
        = m_temp.Write("live.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg0.ts\n#EXTINF:10,\nseg1.ts\n");
    EXPECT_EQ(Run({manifest}), HeadlessFrontEnd::kStoppedEarly);
    EXPECT_NE(m_out.str().find("The playlist " + manifest + " is the manifest of a stream (HLS), not a list of songs"),
        std::string::npos)
        << m_out.str();
    EXPECT_EQ(m_err.str().find("seg0.ts"), std::string::npos);
}

// With --convert the dry run tells songs by their content: audio in another format is converted to
// a copy named ".mp3", an MP3 copied, and a file that plainly holds no audio left out by the mp3
// filter.
TEST_F(HeadlessRun, ConvertingDryRunSortsSongsByContent)
{
    const std::string playlist = Playlist({"a.flac", "b.mp3", "c.txt"}); // songs of words, at first
    ASSERT_EQ(MakeSong(m_temp / "music/a.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 0.5, {}}), "");
    EXPECT_EQ(Run({"--dry-run", "--convert", "--mp3-only", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(),
        "convert\t" + m_temp / "music/a.flac\t" + m_temp / "Road/a.mp3\ncopy\t" + m_temp / "music/b.mp3\t"
            + m_temp / "Road/b.mp3\n");
    EXPECT_NE(m_err.str().find("left out: " + m_temp / "music/c.txt\n"), std::string::npos);
}

// A name with an escape sequence or a tab is printed escaped: the terminal gets no control
// characters and every dry-run line keeps exactly one tab between song and destination.
TEST_F(HeadlessRun, DryRunEscapesNamesThatCouldBreakALine)
{
    const std::string name = "\x1b[2Jclear\tscreen.mp3";
    EXPECT_EQ(Run({"--dry-run", Playlist({name})}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(),
        "copy\t" + m_temp / "music/\\x1b[2Jclear\\tscreen.mp3\t" + m_temp / "Road/\\x1b[2Jclear\\tscreen.mp3\n");
}

TEST(PrintableText, EscapesWhatCouldBeTakenForSomethingElse)
{
    const std::pair<std::string, std::string> cases[] = {
        {"plain name.mp3", "plain name.mp3"},
        {"back\\slash", "back\\\\slash"},
        {"tab\tline\nreturn\r", "tab\\tline\\nreturn\\r"},
        {"\x1b[31mred\x7f", "\\x1b[31mred\\x7f"},
        {"caf\xc3\xa9 \xe2\x99\xab", "caf\xc3\xa9 \xe2\x99\xab"}, // UTF-8 stays
        {"c1 \xc2\x9b csi", "c1 \\xc2\\x9b csi"},                 // U+009B, a terminal's CSI
        {"latin1 caf\xe9", "latin1 caf\\xe9"},                    // no UTF-8
        {"cut \xe2\x99", "cut \\xe2\\x99"},
    };
    for (const auto& [name, printed] : cases) {
        EXPECT_EQ(PrintableText::Escaped(name), printed) << name;
    }
}

// The dry run shows the plan with the new names and subfolders before anything is written.
TEST_F(HeadlessRun, DryRunShowsNewNamesAndSubfolders)
{
    const std::string playlist = Playlist({"07 - a.mp3", "b.mp3", "c.mp3"});
    EXPECT_EQ(Run({"--dry-run", "--split", "2", "--renumber", "smart", "--target", m_temp / "burn", playlist}),
        HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(),
        "copy\t" + m_temp / "music/07 - a.mp3\t" + m_temp / "burn/1/1 - a.mp3\ncopy\t" + m_temp / "music/b.mp3\t"
            + m_temp / "burn/1/2_b.mp3\ncopy\t" + m_temp / "music/c.mp3\t" + m_temp / "burn/2/3_c.mp3\n");
    EXPECT_FALSE(fs::exists(m_temp / "burn"));
}

// With --update the dry run says for each song whether its earlier copy is kept or renamed or the
// song is copied, and which earlier copies go; the update itself then counts what it copied and
// what it kept.
TEST_F(HeadlessRun, UpdateDryRunNamesEachSongsActionAndTheRunCountsThem)
{
    ASSERT_EQ(Run({"--no-split", "--renumber", "prefix", Playlist({"a.mp3", "b.mp3", "c.mp3"})}),
        HeadlessFrontEnd::kAllCopied);
    const std::string playlist = Playlist({"-a.mp3", "d.mp3", "-b.mp3"}); // a and b as they were
    const std::vector<std::string> options = {"--no-split", "--renumber", "prefix", "--update"};
    std::vector<std::string> dryRun = options;
    dryRun.insert(dryRun.end(), {"--dry-run", playlist});
    EXPECT_EQ(Run(dryRun), HeadlessFrontEnd::kAllCopied);
    const std::string music = m_temp / "music/";
    const std::string road = m_temp / "Road/";
    EXPECT_EQ(m_out.str(),
        "keep\t" + music + "a.mp3\t" + road + "1_a.mp3\n" + "copy\t" + music + "d.mp3\t" + road + "2_d.mp3\n"
            + "rename\t" + music + "b.mp3\t" + road + "3_b.mp3\n" + "remove\t" + music + "c.mp3\t" + road
            + "3_c.mp3\n");

    std::vector<std::string> update = options;
    update.push_back(playlist);
    EXPECT_EQ(Run(update), HeadlessFrontEnd::kAllCopied);
    EXPECT_NE(
        m_out.str().find("1 song was copied to " + m_temp / "Road/, 2 were kept from before.\n"), std::string::npos)
        << m_out.str();
    EXPECT_EQ(TreeOf(m_temp / "Road"), (std::vector<std::string> {"1_a.mp3", "2_d.mp3", "3_b.mp3"}));
}

// Options hold for one run only; --save stores them for good.
TEST_F(HeadlessRun, OptionsChangeStoredSettingsOnlyWithSave)
{
    const std::string target = m_temp / "burn";
    TestProfile::StoreRaw("target directory", "/old/burn");
    TestProfile::StoreRawInt("renumber method", 2);
    EXPECT_EQ(Run({"--target", target, "--renumber", "none", Playlist({"a.mp3"})}), HeadlessFrontEnd::kAllCopied);
    EXPECT_TRUE(fs::exists(target + "/a.mp3"));
    EXPECT_EQ(TestProfile::Raw("target directory"), "/old/burn");
    EXPECT_EQ(TestProfile::Raw("renumber method"), "2");

    EXPECT_EQ(Run({"--save", "--target", target, "--renumber", "none", "--split", "4"}), HeadlessFrontEnd::kAllCopied);
    EXPECT_TRUE(m_out.str().starts_with("Settings saved to "));
    EXPECT_EQ(TestProfile::Raw("target directory"), target);
    EXPECT_EQ(TestProfile::Raw("renumber method"), "0");
    EXPECT_EQ(TestProfile::Raw("split into subdirs"), "1");
    EXPECT_EQ(TestProfile::Raw("number of subdirs"), "4");
}

// --map finds songs that a Windows playlist puts on a drive, for one run or, with --save, for good;
// the dry run shows the file that each entry led to.
TEST_F(HeadlessRun, MappedDrivesForOneRunOrForGood)
{
    m_temp.Write("srv/Music/Rock/a.mp3", "a");
    const std::string playlist = m_temp.Write("lists/Road.m3u", "D:\\music\\ROCK\\A.mp3\r\n");
    EXPECT_EQ(Run({"--dry-run", "--ignore-missing", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(), "");
    EXPECT_NE(m_err.str().find("\nmissing: D:/music/ROCK/A.mp3\nsize: 0 bytes to copy, "), std::string::npos)
        << m_err.str();

    const std::string map = "D:\\Music=" + m_temp / "srv/Music";
    EXPECT_EQ(Run({"--dry-run", "--map", "E:=/nowhere", "--map", map, playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(), "copy\t" + m_temp / "srv/Music/Rock/a.mp3\t" + m_temp / "lists/Road/a.mp3\n");
    EXPECT_EQ(TestProfile::Raw("path map"), "");

    EXPECT_EQ(Run({"--save", "--map", "E:=/nowhere", "--map", map}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(TestProfile::Raw("path map"), "E:=/nowhere\n" + map);
    EXPECT_EQ(Run({playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(ReadWholeFile(m_temp / "lists/Road/a.mp3"), "a");
    EXPECT_EQ(Run({"--dry-run", "--no-map", "--ignore-missing", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(), "");
}

// Without a playlist the run tells what a drop would do, with this run's options applied.
TEST_F(HeadlessRun, NoPlaylistPrintsTheInstructions)
{
    EXPECT_EQ(Run({"--target", "/burn", "--split", "3", "--renumber", "prefix"}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str(),
        "Drop your playlist file here. All its songs will be copied to 3 subdirs in /burn and be "
        "supplied with a number prefix. Only songs named .mp3 are taken. Further options please review and change "
        "there.\nmakes: a folder: 3 subfolders, a number prefix added\n");
}

// Usage errors exit with 2 and say what was wrong on standard error.
TEST_F(HeadlessRun, UsageErrorExitsWithTwo)
{
    EXPECT_EQ(Run({"--renumber", "fancy", "x.m3u"}), HeadlessFrontEnd::kUsageError);
    EXPECT_TRUE(m_err.str().starts_with("zobrel: bad value 'fancy' for '--renumber'"));
    EXPECT_TRUE(m_out.str().empty());
}

// Options that contradict each other on one command line are a usage error that names both.
TEST_F(HeadlessRun, ContradictingOptionsAreRefused)
{
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--audio-cd", "--image", "x.m3u"}, "'--audio-cd' and '--image' exclude each other"},
        {{"--gap", "0", "--no-audio-cd", "x.m3u"}, "'--gap' is for an Audio CD, which '--no-audio-cd' leaves out"},
        {{"--gap", "0", "--image", "x.m3u"}, "'--gap' is for an Audio CD, which '--image' leaves out"},
        {{"--burn", "--no-image", "x.m3u"}, "'--burn' burns a disc, which '--no-image' leaves out"},
        {{"--audio-cd", "--loudness", "tags", "x.m3u"}, "'--loudness tags' writes gain tags into MP3 copies"},
        {{"--repair"}, "'--repair' repairs what '--check DIR' checks"},
    };
    for (const auto& [arguments, said] : cases) {
        EXPECT_EQ(Run(arguments), HeadlessFrontEnd::kUsageError) << arguments.front();
        EXPECT_TRUE(m_err.str().starts_with("zobrel: " + said)) << m_err.str();
    }
}

// A stored image with a disc size gives way to the command line: --no-image makes the folder, and
// --no-disc one image; a disc size alone makes no image, and the dry run names it unused.
TEST_F(HeadlessRun, CommandLineWinsOverStoredDiscs)
{
    const std::string playlist = Playlist({"a.mp3"});
    TestProfile::StoreRawInt("write image", 1);
    TestProfile::StoreRaw("disc", "cd");
    EXPECT_EQ(Run({"--no-image", "--target", m_temp / "ni", playlist}), HeadlessFrontEnd::kAllCopied) << m_err.str();
    EXPECT_TRUE(fs::exists(m_temp / "ni/a.mp3"));
    EXPECT_FALSE(fs::exists(m_temp / "ni.iso"));
    EXPECT_EQ(Run({"--no-disc", "--target", m_temp / "one", playlist}), HeadlessFrontEnd::kAllCopied) << m_err.str();
    EXPECT_TRUE(fs::exists(m_temp / "one.iso"));
    EXPECT_FALSE(fs::exists(m_temp / "one (1 of 1).iso"));
    TestProfile::StoreRawInt("write image", 0);
    EXPECT_EQ(Run({"--dry-run", "--target", m_temp / "folder", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_NE(m_err.str().find("unused: disc (the job makes a folder)\n"), std::string::npos) << m_err.str();
    EXPECT_NE(m_out.str().find(m_temp / "folder/a.mp3"), std::string::npos) << m_out.str();
    // Without a playlist, what a run would do says so too.
    EXPECT_EQ(Run({}), HeadlessFrontEnd::kAllCopied);
    EXPECT_TRUE(m_out.str().ends_with(". Further options please review and change there.\nmakes: a folder: names as "
                                      "they are\nunused: disc (the job makes a folder)\n"))
        << m_out.str();
}

// The dry run's first line says what the job makes as the settings resolve it: a folder's
// subfolders, playlist and update; an image's discs, without a playlist or an update where it is
// split; an Audio CD's tracks, never a folder's subfolders or numbers.
TEST_F(HeadlessRun, DryRunSaysWhatTheJobMakes)
{
    const std::string playlist = Playlist({"a.mp3"});
    TestProfile::StoreRawInt("split into subdirs", 1);
    TestProfile::StoreRawInt("update target", 1);
    TestProfile::StoreRawInt("write playlist", 1);
    const struct
    {
        std::vector<std::string> arguments;
        std::string makes;
    } cases[] = {
        {{},
            "makes: a folder " + (m_temp / "Road/")
                + ": 12 subfolders, names as they are, a playlist, updated in place\n"},
        {{"--image", "--disc", "dvd"},
            "makes: a disc image " + (m_temp / "Road.iso")
                + ": 12 subfolders, names as they are, split over DVD discs\n"},
        {{"--audio-cd", "--gap", "0", "--loudness", "even", "--burn", "--drive", "stdio:" + (m_temp / "cd.bin")},
            "makes: an Audio CD " + (m_temp / "Road.cue")
                + ": a track a song in playlist order, no gap between tracks, CD-TEXT, loudness evened out, burned\n"},
    };
    for (const auto& [arguments, makes] : cases) {
        std::vector<std::string> all = {"--dry-run", "--target", m_temp / "Road"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.push_back(playlist);
        Run(all);
        // First, after what measuring the loudness tells as it goes.
        const std::string err = m_err.str();
        const size_t at = err.find("makes: ");
        EXPECT_EQ(err.substr(at == std::string::npos ? 0 : at, makes.size()), makes) << err;
        EXPECT_EQ(err.substr(0, at).find('\n' + std::string("unused:")), std::string::npos) << err;
    }
}

// The instructions name the player profile in use; --check says what a player would refuse and
// exits with 0 only when nothing is found; an unknown profile is a usage error.
TEST_F(HeadlessRun, PlayerProfileAndCheck)
{
    EXPECT_EQ(Run({"--player", "cd", "--target", "/burn"}), HeadlessFrontEnd::kAllCopied);
    EXPECT_NE(m_out.str().find("The copies are made for the player profile cd."), std::string::npos) << m_out.str();
    m_out.str("");
    m_temp.Write("clean/01 Road.mp3", "x");
    EXPECT_EQ(Run({"--check", m_temp / "clean", "--player", "any"}), HeadlessFrontEnd::kAllCopied) << m_err.str();
    EXPECT_EQ(m_out.str(), "0 findings for the player profile any.\n");
    m_out.str("");
    m_temp.Write("clean/02 Caf\xC3\xA9 with a name longer than thirty-one.flac", "x");
    EXPECT_EQ(Run({"--check", m_temp / "clean", "--player", "cd"}), HeadlessFrontEnd::kSomeFailed);
    EXPECT_NE(m_out.str().find("02 Caf\xC3\xA9 with a name longer than thirty-one.flac: not an MP3"), std::string::npos)
        << m_out.str();
    EXPECT_NE(m_out.str().find("a name longer than the player takes (31)"), std::string::npos) << m_out.str();
    EXPECT_EQ(Run({"--check", m_temp / "clean", "--player", "walkman"}), HeadlessFrontEnd::kUsageError);
    EXPECT_NE(m_err.str().find("there is no player profile \"walkman\""), std::string::npos) << m_err.str();
}

// With images split over discs, the dry run says which songs go on which disc and about how much
// each takes.
// With loudness, the dry run ends each song's line with its loudness and the gain its copy gets,
// or says that it could not be measured; the gains it shows are those the job gives.
TEST_F(HeadlessRun, DryRunShowsEachSongsLoudnessAndGain)
{
    ASSERT_EQ(MakeSong(m_temp / "music/tone.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 3.0, {}}), "");
    ASSERT_EQ(MakeSong(m_temp / "music/blip.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 0.2, {}}), "");
    const std::string playlist = Playlist({"-tone.mp3", "-blip.mp3"});
    ASSERT_EQ(Run({"--dry-run", "--loudness", "even", "--no-split", "--renumber", "none", playlist}),
        HeadlessFrontEnd::kAllCopied)
        << m_err.str();
    std::istringstream lines(m_out.str());
    std::string tone;
    std::string blip;
    std::getline(lines, tone);
    std::getline(lines, blip);
    EXPECT_TRUE(tone.starts_with("copy\t" + m_temp / "music/tone.mp3\t")) << tone;
    EXPECT_NE(tone.find(" LUFS, gain "), std::string::npos) << tone;
    EXPECT_TRUE(blip.ends_with("\tloudness not measured, level kept")) << blip;
    // Without loudness, the lines keep their three fields.
    ASSERT_EQ(Run({"--dry-run", "--no-split", "--renumber", "none", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_EQ(m_out.str().find(" LUFS"), std::string::npos) << m_out.str();
}

TEST_F(HeadlessRun, DryRunListsTheDiscs)
{
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        m_temp.Write("music/" + std::to_string(i) + ".mp3", std::string(300000, 'x'));
        names.push_back("-" + std::to_string(i) + ".mp3");
    }
    const std::string playlist = Playlist(names);
    EXPECT_EQ(Run({"--dry-run", "--disc", "1M", "--no-split", playlist}), HeadlessFrontEnd::kAllCopied);
    EXPECT_FALSE(std::filesystem::exists(m_temp / "Road (1 of 2).iso"));
    const std::string planned = m_err.str();
    // The job writes the discs that the dry run showed, of the sizes it showed.
    ASSERT_EQ(Run({"--disc", "1M", "--no-split", playlist}), HeadlessFrontEnd::kAllCopied) << m_err.str();
    const auto size = [this](const char* image) { return DiscSize::Text(std::filesystem::file_size(m_temp / image)); };
    EXPECT_NE(planned.find("disc 1 of 2: 3 songs from 1.mp3, " + size("Road (1 of 2).iso")
                  + "\n"
                    "disc 2 of 2: 2 songs from 4.mp3, "
                  + size("Road (2 of 2).iso") + "\n"),
        std::string::npos)
        << planned;

    // A song larger than a disc is named by the dry run as by the job.
    m_temp.Write("music/big.mp3", std::string(2 << 20, 'b'));
    EXPECT_EQ(Run({"--dry-run", "--disc", "1M", Playlist({"-1.mp3", "-big.mp3"})}), HeadlessFrontEnd::kStoppedEarly);
    EXPECT_NE(m_out.str().find("big.mp3 takes 2.0 MiB, more than a disc holds (1.0 MiB)"), std::string::npos)
        << m_out.str();
}

// Songs that a playlist names through ".." are shown as the file system resolves their paths, in
// the dry run and the report; an update whose record named them so (as earlier versions wrote it)
// keeps their copies.
TEST_F(HeadlessRun, PathsAreShownResolved)
{
    m_temp.Write("music/a.mp3", "a");
    const std::string playlist = m_temp.Write("lists/Road.m3u", "../music/a.mp3\n../music/gone.mp3\n");
    const std::vector<std::string> options
        = {"--no-split", "--renumber", "none", "--ignore-missing", "--target", m_temp / "Road", playlist};
    std::vector<std::string> dryRun = options;
    dryRun.insert(dryRun.begin(), "--dry-run");
    ASSERT_EQ(Run(dryRun), HeadlessFrontEnd::kAllCopied) << m_err.str();
    EXPECT_EQ(m_out.str(), "copy\t" + m_temp / "music/a.mp3\t" + m_temp / "Road/a.mp3\n");
    EXPECT_NE(m_err.str().find("missing: " + m_temp / "music/gone.mp3\n"), std::string::npos) << m_err.str();
    ASSERT_EQ(Run(options), HeadlessFrontEnd::kAllCopied) << m_err.str();
    EXPECT_EQ(m_out.str().find("/../"), std::string::npos) << m_out.str();
    EXPECT_EQ(m_err.str().find("/../"), std::string::npos) << m_err.str();

    // The record as an earlier version wrote it, the song named through "..": the copy is kept.
    std::string record = ReadWholeFile(m_temp / "Road/.zobrel-manifest");
    const std::string resolved = m_temp / "music/a.mp3";
    ASSERT_NE(record.find(resolved), std::string::npos) << record;
    record.replace(record.find(resolved), resolved.size(), m_temp / "lists/../music/a.mp3");
    m_temp.Write("Road/.zobrel-manifest", record);
    std::vector<std::string> update = dryRun;
    update.insert(update.begin(), "--update");
    ASSERT_EQ(Run(update), HeadlessFrontEnd::kAllCopied) << m_err.str();
    EXPECT_TRUE(m_out.str().starts_with("keep\t" + m_temp / "music/a.mp3\t")) << m_out.str();
}

// With an Audio CD, the dry run names each song's disc, track and length, and each disc's tracks
// and length in all, gaps included; it writes nothing.
TEST_F(HeadlessRun, DryRunListsTheAudioCdsTracks)
{
    ASSERT_EQ(MakeSong(m_temp / "music/a.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 3.0, {}}), "");
    ASSERT_EQ(MakeSong(m_temp / "music/b.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 3.0, {}}), "");
    const std::string playlist = Playlist({"-a.flac", "-b.mp3"});
    for (const auto& [gap, total] : {std::pair {"2", "0:08"}, std::pair {"0", "0:06"}}) {
        ASSERT_EQ(Run({"--dry-run", "--audio-cd", "--all-files", "--gap", gap, playlist}), HeadlessFrontEnd::kAllCopied)
            << m_err.str();
        EXPECT_EQ(m_out.str(),
            "decode\t" + m_temp / "music/a.flac\t" + m_temp / "Road.cue\ttrack 01, 0:03\n" + "decode\t"
                + m_temp / "music/b.mp3\t" + m_temp / "Road.cue\ttrack 02, 0:03\n");
        EXPECT_NE(m_err.str().find(std::string("disc 1 of 1: 2 tracks, ") + total + "\n"), std::string::npos)
            << m_err.str();
    }
    EXPECT_FALSE(std::filesystem::exists(m_temp / "Road.cue"));
    EXPECT_EQ(Run({"--dry-run", "--audio-cd", "--gap", "1", playlist}), HeadlessFrontEnd::kUsageError);
}

// A burn onto the pseudo-drive of a file is told as it goes, with the read-back's result; a second
// burn onto the same disc, which holds data now, is refused and leaves it as it was.
TEST_F(HeadlessRun, BurnIsToldAndADiscThatHoldsDataRefused)
{
    m_temp.Write("music/1.mp3", std::string(300000, 'x'));
    const std::string playlist = Playlist({"1.mp3"});
    const std::string disc = m_temp / "disc.bin";
    const std::vector<std::string> burn = {"--image", "--burn", "--drive", "stdio:" + disc, "--no-split", playlist};
    ASSERT_EQ(Run(burn), HeadlessFrontEnd::kAllCopied) << m_err.str();
    EXPECT_NE(m_err.str().find("Burning " + m_temp / "Road.iso... done: the disc reads back as the image.\n"),
        std::string::npos)
        << m_err.str();
    const std::string burned = ReadWholeFile(disc);
    EXPECT_EQ(Run(burn), HeadlessFrontEnd::kStoppedEarly);
    EXPECT_NE(m_out.str().find("the disc in the drive is not blank"), std::string::npos) << m_out.str();
    EXPECT_EQ(ReadWholeFile(disc), burned);
}

} // namespace
