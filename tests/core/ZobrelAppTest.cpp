#include "app/ZobrelApp.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include "app/JobQuestions.h"
#include "app/MessageCatalogue.h"
#include "platform/FolderLock.h"
#include "support/CaseName.h"
#include "support/FatMount.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

using Log = std::vector<std::string>;

const std::string kFinishedLines = "Parsing playlist... done. Found 5 songs.\n"
                                   "Let's see if all songs are there... done. 0 files are missing.\n"
                                   "Creating directories... done.\n"
                                   "Copying files... ";

class ZobrelAppTest : public ::testing::Test
{
protected:
    void SetUp() override { TestProfile::ResetToPlainCopies(); }
    void TearDown() override { TestProfile::Reset(); }

    // Songs under music/, each holding its own name; returns their full paths.
    std::vector<std::string> MakeSongs(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (const std::string& name : names) {
            paths.push_back(m_temp.Write("music/" + name, "bytes of " + name));
        }
        return paths;
    }

    std::string Playlist(const std::vector<std::string>& lines, const std::string& name = "Road.m3u")
    {
        std::string bytes = "#EXTM3U\r\n";
        for (const std::string& line : lines) {
            bytes += line + "\r\n";
        }
        return m_temp.Write(name, bytes);
    }

    JobOutcome Run(const std::string& playlist) { return m_app.ProcessPlaylist(playlist); }

    // Songs a, b and c of 60 KiB each under music/, and the output folder set to target.
    void ThreeSongsOf60KiBInto(const std::string& target)
    {
        TestProfile::StoreRaw("target directory", target);
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
            m_temp.Write(std::string("music/") + name, std::string(60 * 1024, 'x'));
        }
    }

    // The lines of the window log from the first one that starts with prefix.
    Log LogFrom(const std::string& prefix) const
    {
        auto it = std::find_if(m_window.log.begin(), m_window.log.end(),
            [&](const std::string& entry) { return entry.starts_with(prefix); });
        return Log(it, m_window.log.end());
    }

    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

// A finished job reports its steps in order, shows the running number while each song is copied,
// and leaves the copies in the folder named after the playlist, the window waiting for the
// acknowledgement.
TEST_F(ZobrelAppTest, FinishedJobReportsEveryStepAndCopies)
{
    const auto songs = MakeSongs({"a.mp3", "b.mp3", "c.mp3", "d.mp3", "e.mp3"});
    const JobOutcome outcome
        = Run(Playlist({"music/a.mp3", "music/b.mp3", "music/c.mp3", "music/d.mp3", "music/e.mp3"}));

    EXPECT_EQ(m_window.log,
        (Log {"ShowMessage(11)", "AppendText(done. Found 5 songs.\n)", "AppendMessage(16)",
            "AppendText(done. 0 files are missing.\n)", "AppendMessage(19)", "AppendMessage(12)", "AppendMessage(13)",
            "MarkProgressBase()", "ShowProgress(1)", "ShowProgress(2)", "ShowProgress(3)", "ShowProgress(4)",
            "ShowProgress(5)", "ShowProgressMessage(12)", "AppendMessage(22)",
            "AppendText(\n5 songs were copied to " + m_temp / "Road/.)", "FinishJob()"}));
    EXPECT_EQ(m_window.statusWhileCopying.at(2), kFinishedLines + "3");
    EXPECT_EQ(m_window.StatusText(),
        kFinishedLines + "done.\nWe're finnish. (Suomi anyone?)\n5 songs were copied to " + m_temp / "Road/.");
    EXPECT_TRUE(m_window.acknowledgeShown);
    EXPECT_FALSE(m_window.inputEnabled);
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
    EXPECT_EQ(outcome.copied, 5);
    for (const char* name : {"a", "b", "c", "d", "e"}) {
        EXPECT_EQ(ReadWholeFile(m_temp / "Road/" + name + ".mp3"), std::string("bytes of ") + name + ".mp3");
    }
    EXPECT_TRUE(TestProfile::Has("number of subdirs")); // the job's settings record was saved
}

struct EarlyEndCase
{
    const char* name;
    std::string playlistName;
    std::optional<std::string> bytes; // none: no such file
    Log expectedLog;
};

class ZobrelAppEarlyEnd : public ZobrelAppTest, public ::testing::WithParamInterface<EarlyEndCase>
{
};

// A job that ends before copying shows its message, shows the acknowledge button and creates no
// output folder.
TEST_P(ZobrelAppEarlyEnd, EndsWithItsMessageAndTouchesNothing)
{
    std::string playlist = m_temp / GetParam().playlistName;
    if (GetParam().bytes) {
        m_temp.Write(GetParam().playlistName, *GetParam().bytes);
    }
    Log expected = GetParam().expectedLog;
    for (std::string& entry : expected) {
        if (const size_t at = entry.find("{playlist}"); at != std::string::npos) {
            entry.replace(at, 10, playlist);
        }
    }
    EXPECT_EQ(Run(playlist).end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log, expected);
    EXPECT_TRUE(m_window.acknowledgeShown);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_temp.Path()), fs::directory_iterator()), GetParam().bytes ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZobrelAppEarlyEnd,
    ::testing::Values(
        EarlyEndCase {"unknown_extension", "notes.txt", "/a.mp3\n", {"ShowMessage(11)", "FailWithMessage(9)"}},
        EarlyEndCase {"no_extension", "Road", "/a.mp3\n", {"ShowMessage(11)", "FailWithMessage(9)"}},
        EarlyEndCase {"pls_without_songs", "Road.pls", "[playlist]\nNumberOfEntries=0\n",
            {"ShowMessage(11)", "FailWithMessage(15)"}},
        EarlyEndCase {"b4s_without_songs", "Road.b4s", "", {"ShowMessage(11)", "FailWithMessage(15)"}},
        EarlyEndCase {"no_songs", "Road.m3u", "#EXTM3U\r\n", {"ShowMessage(11)", "FailWithMessage(15)"}},
        EarlyEndCase {"unreadable_playlist", "Gone.m3u", std::nullopt,
            {"ShowMessage(11)", "FailWithText(Can't read the playlist {playlist}: No such file or directory.)"}}),
    CaseName());

// The extension test ignores case, and the output folder is named after the playlist beside it.
TEST_F(ZobrelAppTest, UpperCaseExtensionAndFolderBesideThePlaylist)
{
    MakeSongs({"a.mp3"});
    const std::string playlist = m_temp.Write("lists/Road.M3U", m_temp / "music/a.mp3\n");
    EXPECT_EQ(Run(playlist).copied, 1);
    EXPECT_EQ(m_app.GetTargetDirectory(), m_temp / "lists/Road/");
    EXPECT_TRUE(fs::exists(m_temp / "lists/Road/a.mp3"));
}

// An .m3u8 playlist (M3U in UTF-8) is read by the M3U reader.
TEST_F(ZobrelAppTest, M3u8IsReadAsM3u)
{
    MakeSongs({"Björk.mp3"});
    EXPECT_EQ(Run(Playlist({"music/Björk.mp3"}, "Road.m3u8")).copied, 1);
    EXPECT_TRUE(fs::exists(m_temp / "Road/Björk.mp3"));
}

// The mp3 filter leaves no song out silently: the status says how many, the window is told which;
// a playlist that the filter empties says both.
TEST_F(ZobrelAppTest, SongsTheFilterLeavesOutAreNamed)
{
    MakeSongs({"a.mp3", "b.flac", "c.ogg", "d.MP3"});
    const JobOutcome outcome = Run(Playlist({"music/a.mp3", "music/b.flac", "music/c.ogg", "music/d.MP3"}));
    EXPECT_EQ(outcome.copied, 2);
    EXPECT_TRUE(m_window.StatusText().starts_with(
        "Parsing playlist... done. Found 2 songs.\n2 files were left out: their names don't end in '.mp3'.\n"
        "Let's see if all songs are there... "))
        << m_window.StatusText();
    const Log fromLeftOut = LogFrom("NoteLeftOut");
    EXPECT_EQ(Log(fromLeftOut.begin(), fromLeftOut.begin() + std::min<size_t>(3, fromLeftOut.size())),
        (Log {
            "NoteLeftOut(" + m_temp / "music/b.flac)", "NoteLeftOut(" + m_temp / "music/c.ogg)", "AppendMessage(16)"}));
    EXPECT_EQ(EntriesOf(m_temp / "Road"), (std::vector<std::string> {"a.mp3", "d.MP3"}));

    Run(Playlist({"music/b.flac"}));
    EXPECT_EQ(
        m_window.StatusText(), "No songs found in playlist.\n1 file was left out: its name doesn't end in '.mp3'.");
    EXPECT_EQ(m_window.log.back(), "FailWithText(" + m_window.StatusText() + ")");
}

// A chosen output folder always ends with a separator, added only where missing.
TEST_F(ZobrelAppTest, ChosenTargetEndsWithASeparator)
{
    TestProfile::StoreRaw("target directory", "/media/burn");
    EXPECT_EQ(m_app.GetTargetDirectory(), "/media/burn/");
    TestProfile::StoreRaw("target directory", "/media/burn/");
    EXPECT_EQ(m_app.GetTargetDirectory(), "/media/burn/");
}

// Missing songs are listed in playlist order; Cancel stops the job before any folder is made.
TEST_F(ZobrelAppTest, CancelOnMissingSongsStops)
{
    MakeSongs({"a.mp3", "c.mp3", "d.mp3"});
    m_questions.missingFilesAnswer = DialogResult::kCancel;
    Run(Playlist({"music/a.mp3", "music/b.mp3", "music/c.mp3", "music/d.mp3"}));

    EXPECT_EQ(m_questions.missingFilesAsked, (std::vector<std::vector<std::string>> {{m_temp / "music/b.mp3"}}));
    EXPECT_EQ(LogFrom("AppendText(done. 1"), (Log {"AppendText(done. 1 file is missing.\n)", "FailWithMessage(18)"}));
    EXPECT_FALSE(fs::exists(m_temp / "Road"));
}

// Going on past missing songs, asked or not, skips them and numbers the rest for the present count.
TEST_F(ZobrelAppTest, MissingSongsAreSkipped)
{
    MakeSongs({"a.mp3", "c.mp3", "d.mp3"});
    const std::string playlist = Playlist({"music/a.mp3", "music/b.mp3", "music/c.mp3", "music/d.mp3"});
    for (const bool ignoreMissing : {false, true}) {
        SCOPED_TRACE(ignoreMissing ? "ignored" : "asked");
        TestProfile::StoreRawInt("ignore missing files", ignoreMissing ? 1 : 0);
        m_window.log.clear();
        m_questions.missingFilesAsked.clear();

        EXPECT_EQ(Run(playlist).copied, 3);
        EXPECT_EQ(m_questions.missingFilesAsked.size(), ignoreMissing ? 0U : 1U);
        Log missing = {"AppendText(done. 1 file is missing.\n)"};
        if (ignoreMissing) {
            missing.push_back("NoteMissing(" + m_temp / "music/b.mp3)"); // asked, the question names them
        }
        const Log log = LogFrom("AppendText(done. 1");
        EXPECT_EQ(Log(log.begin(), log.begin() + std::min(log.size(), missing.size())), missing);
        EXPECT_EQ(Log(log.begin() + std::min(log.size(), missing.size()), log.end()),
            (Log {"AppendMessage(19)", "AppendMessage(12)", "AppendMessage(13)", "MarkProgressBase()",
                "ShowProgress(1)", "ShowProgress(2)", "ShowProgress(3)", "ShowProgressMessage(12)", "AppendMessage(22)",
                "AppendText(\n3 songs were copied to " + m_temp / "Road/.)", "FinishJob()"}));
        EXPECT_FALSE(fs::exists(m_temp / "Road/b.mp3"));
    }
}

// With every song missing (the library's drive not mounted) the output folder is not touched at all:
// no erase, no manifest; the job fails with its message.
TEST_F(ZobrelAppTest, AllSongsMissingTouchNothingAndFail)
{
    m_temp.Write("Road/old.mp3", "old");
    const JobOutcome outcome = Run(Playlist({"music/x.mp3", "music/y.mp3"}));
    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_EQ(outcome.copied, 0);
    EXPECT_EQ(TreeOf(m_temp / "Road"), std::vector<std::string> {"old.mp3"});
    EXPECT_EQ(m_window.log.back(), "FailWithMessage(48)");
    EXPECT_EQ(LogFrom("AppendMessage(19)"), Log {}) << "the output folder is not even prepared";
}

struct OwnershipCase
{
    const char* name;
    std::function<void(const TempFolder&)> after; // what happens to the first job's folder
    bool asked;
};

class ZobrelAppOwnership : public ZobrelAppTest, public ::testing::WithParamInterface<OwnershipCase>
{
};

// With cleaning on, an output folder that holds only what earlier jobs made (copies, read-only
// ones too, subfolders, temporaries) is renewed without a question; anything else in it, or a
// folder that no job recorded, brings the erase question, and only Yes erases it.
TEST_P(ZobrelAppOwnership, OwnOutputIsRenewedAndForeignFilesAreAskedAbout)
{
    TestProfile::StoreRawInt("split into subdirs", 1);
    TestProfile::StoreRawInt("number of subdirs", 2);
    MakeSongs({"a.mp3", "b.mp3"});
    const std::string playlist = Playlist({"music/a.mp3", "music/b.mp3"});
    ASSERT_EQ(Run(playlist).copied, 2);
    GetParam().after(m_temp);
    m_questions.yesNoAnswer = DialogResult::kNo;

    Run(Playlist({"music/b.mp3"}));
    EXPECT_EQ(m_questions.yesNoAsked.size(), GetParam().asked ? 1U : 0U);
    if (GetParam().asked) {
        EXPECT_EQ(m_window.log.back(), "FailWithMessage(21)");
        m_questions.yesNoAnswer = DialogResult::kYes;
        Run(Playlist({"music/b.mp3"}));
    }
    EXPECT_EQ(TreeOf(m_temp / "Road"), std::vector<std::string> {"1/b.mp3"});
}

INSTANTIATE_TEST_SUITE_P(Cases, ZobrelAppOwnership,
    ::testing::Values(OwnershipCase {"own_copies", [](const TempFolder&) {}, false},
        OwnershipCase {"read_only_own_copy_and_temporaries",
            [](const TempFolder& temp) {
                ::chmod((temp / "Road/1/a.mp3").c_str(), 0444);
                temp.Write("Road/2/.zobrel-partial/7", "half a song");
                temp.Write("Road/.zobrel-update-1/3", "a kept copy of a killed job");
            },
            false},
        OwnershipCase {"empty_folder_from_before",
            [](const TempFolder& temp) {
                fs::remove_all(temp / "Road");
                temp.MakeFolder("Road");
            },
            false},
        OwnershipCase {"users_file", [](const TempFolder& temp) { temp.Write("Road/photo.jpg", "the user's"); }, true},
        OwnershipCase {"users_file_in_a_subfolder",
            [](const TempFolder& temp) { temp.Write("Road/2/notes.txt", "the user's"); }, true},
        OwnershipCase {"users_folder", [](const TempFolder& temp) { temp.MakeFolder("Road/Photos"); }, true},
        OwnershipCase {"folder_from_before_the_record",
            [](const TempFolder& temp) { fs::remove(temp / "Road/.zobrel-manifest"); }, true}),
    CaseName());

struct EraseAnswerCase
{
    const char* name;
    int answer;
    bool erased;
};

class ZobrelAppEraseQuestion : public ZobrelAppTest, public ::testing::WithParamInterface<EraseAnswerCase>
{
};

// With cleaning off the user is asked first; anything but Yes stops the job with the folder untouched.
TEST_P(ZobrelAppEraseQuestion, OnlyYesErases)
{
    TestProfile::StoreRawInt("clean target dir", 0);
    MakeSongs({"a.mp3"});
    m_temp.Write("Road/keep.mp3", "keep");
    m_questions.yesNoAnswer = GetParam().answer;
    Run(Playlist({"music/a.mp3"}));

    EXPECT_EQ(m_questions.yesNoAsked,
        (std::vector<std::string> {"Target directory " + m_temp / "Road/"
            + " exists. Erase all its contents?\nIt holds what Zobrel did not make: keep.mp3 (1 file and 0 folders "
              "in all)."}));
    EXPECT_EQ(fs::exists(m_temp / "Road/keep.mp3"), !GetParam().erased);
    if (!GetParam().erased) {
        EXPECT_EQ(m_window.log.back(), "FailWithMessage(21)");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ZobrelAppEraseQuestion,
    ::testing::Values(EraseAnswerCase {"yes", DialogResult::kYes, true},
        EraseAnswerCase {"no", DialogResult::kNo, false},
        EraseAnswerCase {"closed_without_answer", DialogResult::kCancel, false}),
    CaseName());

// A song listed twice is copied twice under two running numbers.
TEST_F(ZobrelAppTest, SongListedTwiceIsCopiedTwice)
{
    MakeSongs({"a.mp3"});
    const JobOutcome outcome = Run(Playlist({"music/a.mp3", "music/a.mp3"}));
    EXPECT_EQ(outcome.copied, 2);
    EXPECT_EQ(LogFrom("ShowProgress("),
        (Log {"ShowProgress(1)", "ShowProgress(2)", "ShowProgressMessage(12)", "AppendMessage(22)",
            "AppendText(\n2 songs were copied to " + m_temp / "Road/.)", "FinishJob()"}));
}

// A name that the file system refuses (here: too long once renumbered) is tried once more in plain
// letters, cut to fit; the copy stands under it and the report names it before the last message.
TEST_F(ZobrelAppTest, RefusedNameIsReplacedAndReported)
{
    TestProfile::StoreRawInt("renumber method", 1);
    const std::string longName = std::string(251, 'l') + ".mp3";
    MakeSongs({"a.mp3", longName});
    const JobOutcome outcome = Run(Playlist({"music/a.mp3", "music/" + longName}));
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
    EXPECT_EQ(outcome.copied, 2);
    EXPECT_EQ(outcome.renamed, 1);
    const std::string plain = "2_" + std::string(249, 'l') + ".mp3";
    EXPECT_TRUE(fs::is_regular_file(m_temp / ("Road/" + plain)));
    EXPECT_EQ(LogFrom("ShowProgressMessage"),
        (Log {"ShowProgressMessage(12)",
            "AppendText(The device refused the name 2_" + longName + ", so the copy of " + m_temp / "music/" + longName
                + " was named " + plain + ".\n)",
            "AppendMessage(22)", "AppendText(\n2 songs were copied to " + m_temp / "Road/.)", "FinishJob()"}));
}

// An output folder that cannot be made ends the job, naming it, before any copy.
TEST_F(ZobrelAppTest, TargetThatCannotBeCreatedStopsBeforeCopying)
{
    MakeSongs({"a.mp3"});
    TestProfile::StoreRaw("target directory", m_temp / "no/such/parent");
    EXPECT_EQ(Run(Playlist({"music/a.mp3"})).end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log.back(),
        "FailWithText(Can't create the target directory " + m_temp / "no/such/parent/"
            + ": No such file or directory. Nothing was copied.)");
    EXPECT_TRUE(LogFrom("ShowProgress").empty());
}

// A file standing where the output folder should go is left alone, and the job says why.
TEST_F(ZobrelAppTest, FileInPlaceOfTheTargetStopsBeforeCopying)
{
    MakeSongs({"a.mp3"});
    const std::string blocker = m_temp.Write("blocker", "a file, not a folder");
    TestProfile::StoreRaw("target directory", blocker);
    EXPECT_EQ(Run(Playlist({"music/a.mp3"})).end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log.back(),
        "FailWithText(Can't create the target directory " + blocker + "/: File exists. Nothing was copied.)");
    EXPECT_EQ(ReadWholeFile(blocker), "a file, not a folder");
}

// What cannot be erased in the old output folder (here a mount point) ends the job before any
// copy, naming the entry and how many stayed; the rest is cleared.
TEST_F(ZobrelAppTest, TargetThatCannotBeErasedStopsBeforeCopying)
{
    MakeSongs({"a.mp3"});
    m_temp.Write("Road/old.mp3", "old");
    const std::string mountPoint = m_temp.MakeFolder("Road/mounted");
    const TmpfsMount mount(mountPoint, 1 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    EXPECT_EQ(Run(Playlist({"music/a.mp3"})).end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log.back(),
        "FailWithText(Can't erase " + mountPoint
            + ": on another file system (a mount point), left alone. 1 entry "
              "could not be removed from the target directory "
            + m_temp / "Road/" + ", so nothing was copied.)");
    EXPECT_TRUE(LogFrom("ShowProgress").empty());
    EXPECT_FALSE(fs::exists(m_temp / "Road/old.mp3"));
}

struct RefusalCase
{
    const char* name;
    std::string target; // {temp}: the test's folder, {home}: the home folder
    std::string expectedReason;
};

class ZobrelAppRefusal : public ZobrelAppTest, public ::testing::WithParamInterface<RefusalCase>
{
};

// An output folder whose erasing would destroy the job's own input, the home folder or the whole
// disk is refused: the job names it and touches nothing.
TEST_P(ZobrelAppRefusal, RefusesAndTouchesNothing)
{
    MakeSongs({"a.mp3"});
    m_temp.Write("music/deeper/b.mp3", "b");
    const std::string playlist
        = m_temp.Write("lists/Road.m3u", m_temp / "music/a.mp3\n" + m_temp / "music/deeper/b.mp3\n");
    std::string target = GetParam().target;
    if (target.starts_with("{temp}")) {
        target.replace(0, 6, m_temp.Path());
    } else if (target.starts_with("{home}")) {
        target.replace(0, 6, getenv("HOME"));
    }
    TestProfile::StoreRaw("target directory", target);
    const std::string expectedTarget = target.ends_with('/') ? target : target + "/";

    EXPECT_EQ(Run(playlist).end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log.back(),
        "FailWithText(The target directory " + expectedTarget + GetParam().expectedReason
            + ", so it was not erased and nothing was copied. Pick another target directory.)");
    EXPECT_TRUE(fs::exists(playlist));
    EXPECT_TRUE(fs::exists(m_temp / "music/deeper/b.mp3"));
}

INSTANTIATE_TEST_SUITE_P(Cases, ZobrelAppRefusal,
    ::testing::Values(RefusalCase {"playlist_folder", "{temp}/lists", " holds the playlist or songs on it"},
        RefusalCase {"holds_the_playlist_deeper", "{temp}", " holds the playlist or songs on it"},
        RefusalCase {"holds_a_song_deeper", "{temp}/music", " holds the playlist or songs on it"},
        RefusalCase {"holds_a_song_through_a_link_in_the_path", "{temp}/music/../music/deeper/",
            " holds the playlist or songs on it"},
        RefusalCase {"file_system_root", "/", " is the root or holds your home directory"},
        RefusalCase {"home_folder", "{home}", " is the root or holds your home directory"}),
    CaseName());

// A song that is a link to a file in the output folder would lose its file with the folder.
TEST_F(ZobrelAppTest, SongLinkedIntoTheTargetKeepsItFromBeingErased)
{
    MakeSongs({"a.mp3"});
    const std::string target = m_temp / "out";
    const std::string held = m_temp.Write("out/held.mp3", "held");
    fs::create_symlink(held, m_temp / "music/link.mp3");
    TestProfile::StoreRaw("target directory", target);

    EXPECT_EQ(Run(Playlist({"music/a.mp3", "music/link.mp3"})).end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log.back(),
        "FailWithText(The target directory " + target
            + "/ holds the playlist or songs on it, so it was not erased and nothing was copied. Pick another "
              "target directory.)");
    EXPECT_TRUE(fs::exists(held));
}

// A playlist whose name is only an extension would get its own folder as output folder: refused.
TEST_F(ZobrelAppTest, PlaylistWithEmptyTitleIsRefused)
{
    MakeSongs({"a.mp3"});
    const std::string playlist = m_temp.Write("lists/.m3u", m_temp / "music/a.mp3\n");
    EXPECT_EQ(Run(playlist).end, JobOutcome::End::kStopped);
    EXPECT_TRUE(m_window.log.back().starts_with("FailWithText(The target directory " + m_temp / "lists/ holds"));
    EXPECT_TRUE(fs::exists(playlist));
}

// The names of the files below a folder, relative to it, sorted.
// With splitting into 12 subfolders and smart renumbering, 30 present songs fill 01 to 06 with
// three songs and 07 to 12 with two, numbered on across the subfolders; a missing song takes no
// number. The seventh present song, "05 - Song", becomes 03/07 - Song.mp3.
TEST_F(ZobrelAppTest, SplitsAndRenumbersIntoSubfolders)
{
    TestProfile::StoreRawInt("split into subdirs", 1);
    TestProfile::StoreRawInt("renumber method", 3);
    const std::string target = m_temp / "burn";
    TestProfile::StoreRaw("target directory", target);
    std::vector<std::string> lines;
    for (int i = 1; i <= 30; ++i) {
        const std::string name = i == 7 ? "05 - Song.mp3" : "Track " + std::to_string(100 + i) + ".mp3";
        MakeSongs({name});
        lines.push_back("music/" + name);
        if (i == 3) {
            lines.push_back("music/missing.mp3");
        }
    }
    m_questions.missingFilesAnswer = DialogResult::kOk;
    const JobOutcome outcome = Run(Playlist(lines));

    EXPECT_EQ(outcome.copied, 30);
    const std::vector<std::string> tree = TreeOf(target);
    ASSERT_EQ(tree.size(), 30U);
    EXPECT_EQ(tree[0], "01/01_Track 101.mp3");
    EXPECT_EQ(tree[6], "03/07 - Song.mp3");
    EXPECT_EQ(tree[18], "07/19_Track 119.mp3");
    EXPECT_EQ(tree[29], "12/30_Track 130.mp3");
    EXPECT_EQ(ReadWholeFile(target + "/03/07 - Song.mp3"), "bytes of 05 - Song.mp3");
    for (int folder = 1; folder <= 12; ++folder) {
        std::string name = std::to_string(folder);
        name.insert(0, 2 - name.size(), '0');
        EXPECT_EQ(
            std::distance(fs::directory_iterator(target + "/" + name), fs::directory_iterator()), folder <= 6 ? 3 : 2)
            << name;
    }
}

// With splitting on and every song missing, no subfolder is made.
TEST_F(ZobrelAppTest, NoSubfolderWithoutPresentSongs)
{
    TestProfile::StoreRawInt("split into subdirs", 1);
    Run(Playlist({"music/x.mp3"}));
    EXPECT_FALSE(fs::exists(m_temp / "Road"));
}

// A stored subfolder count below 1 splits into one subfolder for this job and stays as stored.
TEST_F(ZobrelAppTest, SubfolderCountBelowOneCountsAsOne)
{
    TestProfile::StoreRawInt("split into subdirs", 1);
    TestProfile::StoreRawInt("number of subdirs", 0);
    MakeSongs({"a.mp3", "b.mp3"});
    EXPECT_EQ(Run(Playlist({"music/a.mp3", "music/b.mp3"})).copied, 2);
    EXPECT_EQ(TreeOf(m_temp / "Road"), (std::vector<std::string> {"1/a.mp3", "1/b.mp3"}));
    EXPECT_EQ(TestProfile::Raw("number of subdirs"), "0");
}

// A subfolder that cannot be made (its path is too long for the system) fails its songs: they are
// counted and reported, never taken for copies.
TEST_F(ZobrelAppTest, SubfolderThatCannotBeMadeFailsItsSongs)
{
    TestProfile::StoreRawInt("split into subdirs", 1);
    MakeSongs({"a.mp3", "b.mp3"});
    // An output folder whose path has 4094 bytes: it can be made, a subfolder below it cannot.
    std::string target = m_temp.Path();
    while (target.size() < 4094) {
        target += '/' + std::string(std::min<size_t>(200, 4094 - target.size() - 1), 'x');
    }
    fs::create_directories(fs::path(target).parent_path());
    TestProfile::StoreRaw("target directory", target);

    const JobOutcome outcome = Run(Playlist({"music/a.mp3", "music/b.mp3"}));
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
    EXPECT_EQ(outcome.copied, 0);
    EXPECT_EQ(outcome.failed, 2);
    EXPECT_EQ(LogFrom("NoteCopyFailure").at(0), "NoteCopyFailure(" + m_temp / "music/a.mp3: File name too long)");
    EXPECT_TRUE(m_window.StatusText().ends_with("done.\n2 songs could not be copied; the first: "
        + m_temp / "music/a.mp3 (File name too long).\nWe're finnish. (Suomi anyone?)\n0 songs were copied to " + target
        + "/."))
        << m_window.StatusText();
    EXPECT_TRUE(EntriesOf(target).empty());
}

// A window during whose job another program fills the output's disk, as the given copy starts.
class FillingWindow : public CRecordingWindow
{
public:
    // As the copying begins, another program fills the disk up to a little more than one song.
    explicit FillingWindow(std::string filler)
        : m_filler(std::move(filler))
    { }
    void AppendMessage(int n) override
    {
        CRecordingWindow::AppendMessage(n);
        if (n == MessageCatalogue::kCopying) {
            const fs::space_info space = fs::space(fs::path(m_filler).parent_path());
            std::ofstream filler(m_filler, std::ios::binary);
            filler << std::string(space.available - 90 * 1024, 'f');
        }
    }

private:
    std::string m_filler;
};

// A disk that fills while the job copies (the room check found room for all) ends the job at
// once, says how many songs were copied, and leaves no partial copy.
TEST_F(ZobrelAppTest, DiskFilledDuringTheJobEndsIt)
{
    const std::string target = m_temp.MakeFolder("small");
    const TmpfsMount mount(target, 256 * 1024);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    ThreeSongsOf60KiBInto(target + "/out");
    FillingWindow window(target + "/other program's file");
    CZobrelApp app(window, m_questions);
    const JobOutcome outcome = app.ProcessPlaylist(Playlist({"music/a.mp3", "music/b.mp3", "music/c.mp3"}));

    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_EQ(window.log.back(),
        "FailWithText(The disk is full. 1 song was copied to " + target
            + "/out/ before it filled up; the others were not.)");
    EXPECT_EQ(EntriesOf(target + "/out"), std::vector<std::string> {"a.mp3"});
}

// A song that is no longer a regular file when it is copied (deleted, swapped for a FIFO or for a
// link to a device, once the search found it and before the copying began: small songs are copied
// ahead of their turns) fails alone, with its reason, and no copy of it appears.
TEST_F(ZobrelAppTest, SongChangedAfterItWasFoundFailsAlone)
{
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> change;
        std::string reason;
    };
    const Case cases[] = {
        {"deleted", [](const std::string& song) { fs::remove(song); }, "No such file or directory"},
        {"fifo",
            [](const std::string& song) {
                fs::remove(song);
                ::mkfifo(song.c_str(), 0644);
            },
            "Not a regular file"},
        {"zero_device_link",
            [](const std::string& song) {
                fs::remove(song);
                fs::create_symlink("/dev/zero", song);
            },
            "Not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestProfile::ResetToPlainCopies();
        const TempFolder temp;
        const std::string a = temp.Write("music/a.mp3", "a");
        const std::string b = temp.Write("music/b.mp3", "b");
        const std::string playlist = temp.Write("Road.m3u", a + "\n" + b + "\n");
        CChangingWindow window(
            std::string(1, '#').append(std::to_string(MessageCatalogue::kCopying)), [&] { c.change(b); });
        CZobrelApp app(window, m_questions);
        const JobOutcome outcome = app.ProcessPlaylist(playlist);

        EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
        EXPECT_EQ(outcome.copied, 1);
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_NE(std::find(window.log.begin(), window.log.end(), "NoteCopyFailure(" + b + ": " + c.reason + ")"),
            window.log.end());
        EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "Road/b.mp3")));
    }
}

// With verifying on, every copy is read back from the disk after the flush and compared with its
// song; the report says so in a line of its own.
TEST_F(ZobrelAppTest, VerifiedCopiesAreReadBack)
{
    TestProfile::StoreRawInt("verify copies", 1);
    MakeSongs({"a.mp3", "b.mp3"});
    const JobOutcome outcome = Run(Playlist({"music/a.mp3", "music/b.mp3"}));

    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
    EXPECT_EQ(outcome.copied, 2);
    EXPECT_TRUE(m_window.StatusText().ends_with("Copying files... done.\nVerifying copies... done.\nWe're finnish. "
                                                "(Suomi anyone?)\n2 songs were copied to "
        + m_temp / "Road/."))
        << m_window.StatusText();
    EXPECT_EQ(LogFrom("AppendMessage(36)").size(), 8U) << "two copies verified, then done, the outcome and finished";
}

// A disk that another program fills as a large song's turn comes, after the small songs behind it
// were copied ahead of their turns: they give their room back first, so that the earlier song
// gets it, and the job copies on in playlist order until the disk is full.
TEST_F(ZobrelAppTest, DiskFilledBeforeALargeSongGivesItTheRoomOfLaterCopies)
{
    if (std::thread::hardware_concurrency() < 2) {
        GTEST_SKIP() << "small songs are copied ahead of their turns only on more than one core";
    }
    const std::string target = m_temp.MakeFolder("small");
    const TmpfsMount mount(target, 4 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    TestProfile::StoreRaw("target directory", target + "/out");
    constexpr size_t kKiB = 1024;
    const std::pair<const char*, size_t> songs[] = {{"a.mp3", 100 * kKiB}, {"b.mp3", 1024 * kKiB},
        {"c.mp3", 250 * kKiB}, {"d.mp3", 250 * kKiB}, {"e.mp3", 250 * kKiB}};
    std::vector<std::string> lines;
    for (const auto& [name, size] : songs) {
        m_temp.Write(std::string("music/") + name, std::string(size, 'x'));
        lines.push_back(std::string("music/") + name);
    }
    CChangingWindow window("2", [&] {
        // Once the first copy and those of the last three hold their room (a bounded wait: the
        // copies made ahead take a moment), 700 KiB are left.
        const auto held = [&] {
            const fs::space_info space = fs::space(target);
            return space.capacity - space.available;
        };
        for (int wait = 0; wait < 1000 && held() < 850 * kKiB; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::ofstream filler(target + "/other program's file", std::ios::binary);
        filler << std::string(fs::space(target).available - 700 * kKiB, 'f');
    });
    CZobrelApp app(window, m_questions);
    const JobOutcome outcome = app.ProcessPlaylist(Playlist(lines));

    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_EQ(EntriesOf(target + "/out"), (std::vector<std::string> {"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(window.log.back(),
        "FailWithText(The disk is full. 3 songs were copied to " + target
            + "/out/ before it filled up; the others were not.)");
}

// A copy that the disk gives back otherwise than it was written (here changed behind the job's
// back, as a failing or fake-capacity stick does) is named, and the job fails with the count and
// the first such copy; a copy the disk gives back short counts the same.
TEST_F(ZobrelAppTest, CopiesThatDifferOnTheDiskAreNamedAndFailTheJob)
{
    TestProfile::StoreRawInt("verify copies", 1);
    const std::vector<std::string> songs = MakeSongs({"a.mp3", "b.mp3", "c.mp3"});
    const std::string out = m_temp / "Road/";
    bool changed = false;
    CChangingWindow window("1", [&] {
        if (!changed && fs::exists(out + "c.mp3")) { // the copying is over: this is the read-back
            changed = true;
            std::ofstream(out + "b.mp3", std::ios::binary | std::ios::in) << "X";
            fs::resize_file(out + "c.mp3", 3);
        }
    });
    CZobrelApp app(window, m_questions);
    const JobOutcome outcome = app.ProcessPlaylist(Playlist({"music/a.mp3", "music/b.mp3", "music/c.mp3"}));

    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(outcome.failed, 2);
    const Log& log = window.log;
    EXPECT_NE(
        std::find(log.begin(), log.end(), "NoteCopyFailure(" + songs[1] + ": Its copy on the disk differs from it)"),
        log.end());
    EXPECT_NE(
        std::find(log.begin(), log.end(), "NoteCopyFailure(" + songs[2] + ": Its copy on the disk differs from it)"),
        log.end());
    EXPECT_EQ(log.back(),
        "FailWithText(2 copies in " + out
            + " are not what was written: the disk gave other bytes back, or none (the "
              "first: "
            + out + "b.mp3). The disk may be failing or hold less than it claims.)");
}

// A second job on an output folder that a first one holds ends at once with the folder's name and
// touches nothing there.
TEST_F(ZobrelAppTest, SecondJobOnTheSameFolderTouchesNothing)
{
    MakeSongs({"a.mp3"});
    const std::string old = m_temp.Write("Road/first job's copy.mp3", "first");
    const std::string playlist = Playlist({"music/a.mp3"});
    {
        const platform::FolderLock firstJob(m_temp / "Road/");
        ASSERT_TRUE(firstJob.Held());
        EXPECT_EQ(Run(playlist).end, JobOutcome::End::kStopped);
        EXPECT_EQ(m_window.log.back(),
            "FailWithText(Another job is working on the target directory " + m_temp / "Road/"
                + ", so nothing was touched. Try again when it has ended.)");
        EXPECT_EQ(ReadWholeFile(old), "first");
    }
    EXPECT_EQ(Run(playlist).end, JobOutcome::End::kFinished) << "the lock goes with its job";
}

// Songs that need more room than the output's file system has left end the job before the first
// copy, with the folder, the room needed and the room free.
TEST_F(ZobrelAppTest, TooLittleRoomEndsTheJobBeforeCopying)
{
    const std::string target = m_temp.MakeFolder("small");
    const TmpfsMount mount(target, 100 * 1024);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    ThreeSongsOf60KiBInto(target + "/out");
    const JobOutcome outcome = Run(Playlist({"music/a.mp3", "music/b.mp3", "music/c.mp3"}));

    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log.back(),
        "FailWithText(Not enough room in " + target
            + "/out/: the songs need 184.3 kB, but only 102.4 kB is free. Nothing was copied.)");
    EXPECT_FALSE(fs::exists(target + "/out")) << "no empty folder is left";
    EXPECT_TRUE(LogFrom("ShowProgress").empty());
}

// The room check comes before the erase and counts what the erase gives back: an old output that
// the new songs do not fit beside stays whole, and one whose room they fit into is renewed.
TEST_F(ZobrelAppTest, RoomCheckComesBeforeTheEraseAndCountsWhatItFrees)
{
    const std::string target = m_temp.MakeFolder("small");
    const TmpfsMount mount(target, 100 * 1024);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    ThreeSongsOf60KiBInto(target + "/out");
    m_temp.Write("small/out/old.mp3", std::string(60 * 1024, 'o'));

    EXPECT_EQ(Run(Playlist({"music/a.mp3", "music/b.mp3"})).end, JobOutcome::End::kStopped);
    EXPECT_TRUE(m_window.log.back().starts_with("FailWithText(Not enough room in ")) << m_window.log.back();
    EXPECT_EQ(ReadWholeFile(target + "/out/old.mp3"), std::string(60 * 1024, 'o')) << "nothing was erased";

    const JobOutcome outcome = Run(Playlist({"music/a.mp3"}));
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished) << m_window.log.back();
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_FALSE(fs::exists(target + "/out/old.mp3"));
}

// A playlist on a FAT stick whose title FAT cannot take as a folder name (a trailing blank) gets an
// output folder beside it under a name the stick takes; a song called like a Windows device gets a
// name Windows can open; no hidden staging folder stays behind.
TEST_F(ZobrelAppTest, PlaylistNamedAfterItOnAFatStick)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    TestProfile::StoreRaw("target directory", "");
    m_temp.Write("stick/music/CON.mp3", "con");
    const std::string playlist = m_temp.Write("stick/Road. .m3u", "music/CON.mp3\n");
    ASSERT_TRUE(fs::exists(playlist));

    const JobOutcome outcome = Run(playlist);
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished) << m_window.log.back();
    EXPECT_EQ(ReadWholeFile(stick + "/Road/CON_.mp3"), "con");
    EXPECT_FALSE(fs::exists(stick + "/Road/.zobrel-partial"));
}

// Onto a FAT stick, thirty songs with names that FAT refuses and names that clash (renumbering
// "none") all arrive, under names the stick takes, in playlist order on the stick (the order in
// which players play them).
// A stick whose driver refuses names beyond ASCII gets each such copy under its name in plain Latin
// letters, named in the report; an update then finds those copies and keeps them.
TEST_F(ZobrelAppTest, AccentedNamesOntoAFatStickTakePlainLetters)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    TestProfile::StoreRaw("target directory", stick + "/car");
    const std::vector<std::pair<std::string, std::string>> songs = {{"Café.mp3", "Cafe.mp3"},
        {"Straße.mp3", "Strasse.mp3"}, {"Жизнь.mp3", "Zizn'.mp3"}, {"Plain.mp3", "Plain.mp3"}};
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const auto& [song, copy] : songs) {
        m_temp.Write("music/" + song, song);
        lines.push_back("music/" + song);
        expected.push_back(copy);
    }
    const std::string playlist = Playlist(lines);
    const JobOutcome outcome = Run(playlist);
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
    EXPECT_EQ(outcome.copied, 4);
    EXPECT_EQ(outcome.renamed, 3);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TreeOf(stick + "/car"), expected);
    EXPECT_EQ(ReadWholeFile(stick + "/car/Strasse.mp3"), "Straße.mp3");
    EXPECT_NE(m_window.StatusText().find("The device refused the name Café.mp3, so the copy of " + m_temp.Path()
                  + "/music/Café.mp3 was named Cafe.mp3.\n"),
        std::string::npos)
        << m_window.StatusText();

    TestProfile::StoreRawInt("update target", 1);
    const JobOutcome update = Run(playlist);
    EXPECT_EQ(update.copied, 0);
    EXPECT_EQ(update.kept, 4);
    EXPECT_EQ(update.renamed, 0) << "kept as they stand, not moved";
    EXPECT_EQ(TreeOf(stick + "/car"), expected);
}

TEST_F(ZobrelAppTest, ThirtySongsOntoAFatStick)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    TestProfile::StoreRaw("target directory", stick + "/car");
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    const auto song = [&](const std::string& path, const std::string& copy) {
        m_temp.Write("music/" + path, path);
        lines.push_back("music/" + path);
        expected.push_back(copy);
    };
    song("What? Why: Now*.mp3", "What_ Why_ Now_.mp3");
    song("\"Quoted\" <Live>.mp3", "_Quoted_ _Live_.mp3");
    song("Pipe|Bar.mp3", "Pipe_Bar.mp3");
    for (int album = 1; album <= 12; ++album) {
        song("Album " + std::to_string(album) + "/Intro.mp3",
            album == 1 ? "Intro.mp3" : "Intro (" + std::to_string(album) + ").mp3");
    }
    song("Other/INTRO.mp3", "INTRO (13).mp3");
    for (int track = 1; track <= 14; ++track) {
        song("Road/Track " + std::to_string(track) + " - Name?.mp3", "Track " + std::to_string(track) + " - Name_.mp3");
    }
    ASSERT_EQ(lines.size(), 30U);
    const std::string playlist = Playlist(lines);

    // The dry run names the copies as the job will, from the stick's file system.
    JobPlan job;
    ASSERT_TRUE(m_app.PlanJob(playlist, job));
    std::vector<std::string> planned;
    for (const PlannedSong& copy : job.copies->songs) {
        planned.push_back(copy.name);
    }
    EXPECT_EQ(planned, expected);
    EXPECT_TRUE(job.room.known && job.room.Enough());

    const JobOutcome outcome = Run(playlist);
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
    EXPECT_EQ(outcome.copied, 30);
    std::vector<std::string> onTheStick;
    for (const auto& entry : fs::directory_iterator(stick + "/car")) {
        if (!entry.path().filename().string().starts_with('.')) {
            onTheStick.push_back(entry.path().filename().string());
        }
    }
    EXPECT_EQ(onTheStick, expected);
    EXPECT_EQ(ReadWholeFile(stick + "/car/Intro (7).mp3"), "Album 7/Intro.mp3");
}

} // namespace
