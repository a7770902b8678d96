#include <algorithm>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSettings>

#include "app/JobSettings.h"
#include "app/ZobrelApp.h"
#include "platform/Interruption.h"
#include "platform/ProfileStore.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"
#include "support/Unprivileged.h"

namespace fs = std::filesystem;

namespace {

// Faults from outside the program, real ones: permissions, read-only places, signals, broken
// settings files. Settings of a job are pinned, since the unprivileged runs cannot reach the
// tests' settings store.
class FaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::Reset();
        ::chmod(m_temp.Path().c_str(), 0777); // "nobody" works in here too
        platform::ProfileStore::Pin("split into subdirs", 0);
        platform::ProfileStore::Pin("renumber method", 0);
        platform::ProfileStore::Pin("target directory", m_temp / "out");
    }
    void TearDown() override { TestProfile::Reset(); }

    std::string Song(const std::string& name, mode_t mode = 0644)
    {
        const std::string path = m_temp.Write("music/" + name, "bytes of " + name);
        ::chmod(path.c_str(), mode);
        ::chmod((m_temp / "music").c_str(), 0755);
        return path;
    }

    std::string Playlist(const std::vector<std::string>& songs, mode_t mode = 0644)
    {
        std::string bytes;
        for (const std::string& song : songs) {
            bytes += song + "\n";
        }
        const std::string path = m_temp.Write("Road.m3u", bytes);
        ::chmod(path.c_str(), mode);
        return path;
    }

    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

// A song that cannot be read is a failed copy, with its reason; the others are copied.
TEST_F(FaultTest, UnreadableSongIsAFailedCopy)
{
    const std::string playlist = Playlist({Song("a.mp3"), Song("b.mp3", 0000)});
    EXPECT_TRUE(AsUnprivileged([&] {
        const JobOutcome outcome = m_app.ProcessPlaylist(playlist);
        return Same("copied", std::to_string(outcome.copied), "1")
            && Same("failed", std::to_string(outcome.failed), "1")
            && Same("note", m_window.log.at(m_window.log.size() - 6),
                "NoteCopyFailure(" + m_temp / "music/b.mp3: Permission denied)");
    }));
}

// With conversion on, a song that cannot be read is a failed copy with its reason too, never a
// file "left out" for holding no audio.
TEST_F(FaultTest, UnreadableSongToConvertIsAFailedCopy)
{
    platform::ProfileStore::Pin("convert to mp3", 1);
    const std::string playlist = Playlist({Song("a.mp3"), Song("b.wav", 0000)});
    EXPECT_TRUE(AsUnprivileged([&] {
        const JobOutcome outcome = m_app.ProcessPlaylist(playlist);
        return Same("copied", std::to_string(outcome.copied), "1")
            && Same("failed", std::to_string(outcome.failed), "1")
            && Same("note", m_window.log.at(m_window.log.size() - 6),
                "NoteCopyFailure(" + m_temp / "music/b.wav: Permission denied)");
    }));
}

// A playlist without read permission ends the job with the reason and the path.
TEST_F(FaultTest, UnreadablePlaylistSaysWhy)
{
    const std::string playlist = Playlist({Song("a.mp3")}, 0000);
    EXPECT_TRUE(AsUnprivileged([&] {
        m_app.ProcessPlaylist(playlist);
        return Same("last report", m_window.log.back(),
            "FailWithText(Can't read the playlist " + playlist + ": Permission denied.)");
    }));
}

// An output folder in a place without write permission is not made, and the job says so.
TEST_F(FaultTest, ReadOnlyOutputLocationStopsBeforeCopying)
{
    const std::string playlist = Playlist({Song("a.mp3")});
    const std::string locked = m_temp.MakeFolder("locked");
    ::chmod(locked.c_str(), 0555);
    platform::ProfileStore::Pin("target directory", locked + "/out");
    EXPECT_TRUE(AsUnprivileged([&] {
        m_app.ProcessPlaylist(playlist);
        return Same("last report", m_window.log.back(),
            "FailWithText(Can't create the target directory " + locked
                + "/out/: Permission denied. Nothing was copied.)");
    }));
}

// A read-only file system (a mounted stick with its write switch on) is reported the same way.
TEST_F(FaultTest, ReadOnlyFileSystemStopsBeforeCopying)
{
    const std::string playlist = Playlist({Song("a.mp3")});
    const std::string stick = m_temp.MakeFolder("stick");
    const TmpfsMount mount(stick, 1 << 20, true);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    platform::ProfileStore::Pin("target directory", stick + "/out");
    m_app.ProcessPlaylist(playlist);
    EXPECT_EQ(m_window.log.back(),
        "FailWithText(Can't create the target directory " + stick
            + "/out/: Read-only file system. Nothing was copied.)");
}

// In an old output folder, a read-only subfolder of another user cannot be emptied: the rest is
// cleared, what stays is reported, nothing is copied, and what lies outside is untouched.
TEST_F(FaultTest, ForeignReadOnlySubfolderIsReported)
{
    const std::string playlist = Playlist({Song("a.mp3")});
    const std::string outside = m_temp.Write("library/keep.mp3", "keep");
    const std::string target = m_temp.MakeFolder("out");
    ::chmod(target.c_str(), 0777);
    m_temp.Write("out/old.mp3", "old");
    ::chmod((m_temp / "out/old.mp3").c_str(), 0666);
    m_temp.Write("out/theirs/1.mp3", "1");
    m_temp.Write("out/theirs/2.mp3", "2");
    ::chmod((m_temp / "out/theirs").c_str(), 0555);
    fs::create_directory_symlink(m_temp / "library", target + "/library-link");
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs a folder of another user";
    }
    EXPECT_TRUE(AsUnprivileged([&] {
        m_app.ProcessPlaylist(playlist);
        // Which of the two is met first depends on the order the folder lists them in.
        std::string report = m_window.log.back();
        if (const size_t folder = report.find("/theirs/"); folder != std::string::npos && folder + 8 < report.size()) {
            report[folder + 8] = 'N';
        }
        return Same("last report", report,
            "FailWithText(Can't erase " + target
                + "/theirs/N.mp3: Permission denied. 2 entries could not be removed "
                  "from the target directory "
                + target + "/, so nothing was copied.)");
    }));
    EXPECT_FALSE(fs::exists(target + "/old.mp3"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target + "/library-link")));
    EXPECT_EQ(ReadWholeFile(outside), "keep");
}

// A FIFO among the songs is no song: it is missing, and nothing waits for a writer.
TEST_F(FaultTest, FifoSongIsMissingWithoutHanging)
{
    const std::string fifo = m_temp / "music/stream.mp3";
    Song("a.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    platform::ProfileStore::Pin("ignore missing files", 1);
    const JobOutcome outcome = m_app.ProcessPlaylist(Playlist({m_temp / "music/a.mp3", fifo}));
    EXPECT_EQ(outcome.copied, 1);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_NE(std::find(m_window.log.begin(), m_window.log.end(), "AppendText(done. 1 file is missing.\n)"),
        m_window.log.end());
}

// A job window that sends the process an interruption (Ctrl+C) when the given copy is about to start.
class InterruptingWindow : public CRecordingWindow
{
public:
    explicit InterruptingWindow(std::string at)
        : m_at(std::move(at))
    { }
    void ShowProgress(const std::string& s) override
    {
        CRecordingWindow::ShowProgress(s);
        if (s == m_at) {
            std::raise(SIGINT);
        }
    }

private:
    std::string m_at;
};

// Ctrl+C in the middle of a copy ends the job with a clear message that names the songs that
// failed before it, as a finished job's report does; the copy under way leaves nothing, not even a
// partial file under a hidden name.
TEST_F(FaultTest, InterruptionStopsCleanly)
{
    const std::string playlist = Playlist({Song("a.mp3"), Song("x.mp3", 0000), Song("b.mp3"), Song("c.mp3")});
    EXPECT_TRUE(AsUnprivileged([&] {
        InterruptingWindow window("3");
        CZobrelApp app(window, m_questions);
        platform::Interruption::Clear();
        platform::Interruption::CatchSignals();
        const JobOutcome outcome = app.ProcessPlaylist(playlist);
        platform::Interruption::ReleaseSignals();
        platform::Interruption::Clear();
        return Same("end", std::to_string(outcome.end == JobOutcome::End::kStopped), "1")
            && Same("report", window.log.back(),
                "FailWithText(1 song could not be copied: " + m_temp / "music/x.mp3 (Permission denied).\n"
                    + "Stopped by an interruption. 1 song was copied to " + m_temp / "out/" + "; the others were not.)")
            && Same("copies", EntriesOf(m_temp / "out").size() == 1 ? EntriesOf(m_temp / "out").front() : "", "a.mp3");
    }));
}

// A settings file that is no settings file gives the defaults; the first write keeps it beside
// the new file, byte for byte.
TEST_F(FaultTest, GarbageSettingsFileIsKept)
{
    platform::ProfileStore::ClearPins();
    const std::string file = platform::ProfileStore().Location();
    const std::string garbage("\x00\xff[[[\n=\x01\x02\n", 10);
    std::filesystem::create_directories(fs::path(file).parent_path());
    m_temp.Write("garbage", garbage);
    fs::copy_file(m_temp / "garbage", file, fs::copy_options::overwrite_existing);
    {
        CJobSettings settings;
        EXPECT_EQ(settings.m_nSubdirCount, 12);
        settings.m_nSubdirCount = 5;
    }
    EXPECT_EQ(ReadWholeFile(file + ".bak"), garbage);
    EXPECT_EQ(CJobSettings().m_nSubdirCount, 5);
    fs::remove(file);
    fs::remove(file + ".bak");
}

// A line the store cannot read changes no other value: a stored "clean target dir=0" still brings
// the erase question, and a hand-written folder is taken as written.
TEST_F(FaultTest, BrokenLineCostsOnlyItself)
{
    platform::ProfileStore::ClearPins();
    const std::string file = platform::ProfileStore().Location();
    std::filesystem::create_directories(fs::path(file).parent_path());
    const std::string target = m_temp / "burn, \"best\"; of";
    const std::string handWritten
        = "[General]\nclean target dir=0\nthis line was cut in the mid\nsplit into subdirs=0\n"
          "renumber method=0\ntarget directory="
        + target + "\n";
    m_temp.Write("handwritten", handWritten);
    fs::copy_file(m_temp / "handwritten", file, fs::copy_options::overwrite_existing);
    m_temp.Write("burn, \"best\"; of/old.mp3", "old");
    const std::string playlist = Playlist({Song("a.mp3")});

    m_questions.yesNoAnswer = DialogResult::kNo;
    m_app.ProcessPlaylist(playlist);
    EXPECT_EQ(m_questions.yesNoAsked,
        std::vector<std::string> {"Target directory " + target
            + "/ exists. Erase all its contents?\nIt holds what Zobrel did not make: old.mp3 (1 file and 0 folders "
              "in all)."});
    EXPECT_TRUE(fs::exists(target + "/old.mp3"));
    EXPECT_EQ(ReadWholeFile(file + ".bak"), handWritten) << "kept before the store first wrote the file";
    const CJobSettings settings;
    EXPECT_EQ(settings.m_strTargetDir, target);
    EXPECT_FALSE(settings.m_bCleanTargetDir);
    fs::remove(file);
    fs::remove(file + ".bak");
}

// Settings that cannot be read or written (another user's store) give the defaults, and their
// file stays as it was.
TEST_F(FaultTest, UnreachableSettingsGiveDefaults)
{
    platform::ProfileStore::ClearPins();
    TestProfile::StoreRawInt("number of subdirs", 7);
    const std::string file = platform::ProfileStore().Location();
    const std::string before = ReadWholeFile(file);
    EXPECT_TRUE(AsUnprivileged([&] {
        CJobSettings settings;
        settings.m_nRenumberMethod = 1;
        return ::geteuid() == 0 || Same("subfolders", std::to_string(settings.m_nSubdirCount), "12");
    }));
    EXPECT_EQ(ReadWholeFile(file), before);
}

} // namespace
