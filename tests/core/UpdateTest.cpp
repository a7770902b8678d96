#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>
#include <utime.h>

#include "app/ZobrelApp.h"
#include "output/Manifest.h"
#include "platform/Interruption.h"
#include "playlist/M3uReader.h"
#include "playlist/SongLocator.h"
#include "support/FatMount.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

// Jobs into an output folder that an earlier job made: updates in place, the playlist for players
// and the manifest behind both. Songs are told apart by their bytes; the playlist is rewritten
// between jobs.
class UpdateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::ResetToPlainCopies();
        TestProfile::StoreRawInt("split into subdirs", 1);
        TestProfile::StoreRawInt("number of subdirs", 3);
        TestProfile::StoreRawInt("renumber method", 3);
    }
    void TearDown() override { TestProfile::Reset(); }

    // A song whose modification time lies m_songAge seconds back, as songs of a library do.
    void Song(const std::string& name, const std::string& bytes)
    {
        const std::string path = m_temp.Write("music/" + name, bytes + name);
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - m_songAge, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // Runs a job on the songs in this order into the folder, updating it or not.
    JobOutcome Job(const std::vector<std::string>& names, const std::string& target, bool update)
    {
        std::string lines;
        for (const std::string& name : names) {
            lines += "music/" + name + "\r\n";
        }
        TestProfile::StoreRaw("target directory", target);
        TestProfile::StoreRawInt("update target", update ? 1 : 0);
        m_window.log.clear();
        return m_app.ProcessPlaylist(m_temp.Write("Road.m3u", lines));
    }

    // Every copy below the folder with its bytes and, where the file system keeps the time a copy
    // is given (FUSE's FAT driver gives its own), its modification time; the job's manifest aside.
    static std::map<std::string, std::string> Copies(const std::string& folder, bool withTimes = true)
    {
        std::map<std::string, std::string> copies;
        for (const std::string& name : TreeOf(folder)) {
            struct stat info = {};
            ::stat((folder + "/" + name).c_str(), &info);
            copies[name] = ReadWholeFile(folder + "/" + name)
                + (withTimes ? " @" + std::to_string(info.st_mtim.tv_sec) : std::string());
        }
        return copies;
    }

    static ino_t InodeOf(const std::string& path)
    {
        struct stat info = {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // The copies on a stick and their records as a job a day ago left them, as if the stick had
    // waited in a car since: its driver gives whatever a later job moves the time of the move.
    static void MadeADayAgo(const std::string& targetDir)
    {
        std::optional<CManifest> manifest = CManifest::ReadFrom(targetDir);
        ASSERT_TRUE(manifest);
        for (CManifest::Copy& copy : manifest->copies) {
            copy.copyModified.tv_sec -= 24 * 3600;
            const timespec times[2] = {copy.copyModified, copy.copyModified};
            ASSERT_EQ(::utimensat(AT_FDCWD, (targetDir + copy.name).c_str(), times, 0), 0) << copy.name;
        }
        ASSERT_EQ(manifest->WriteTo(targetDir), 0);
    }

    // The names in a folder in the order of its entries on the disk, hidden ones aside.
    static std::vector<std::string> EntryOrder(const std::string& folder)
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (!entry.path().filename().string().starts_with('.')) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // Twelve songs into three subfolders; then two inserted at the start, one removed, one
    // replaced, one moved from the end to the front. The update must end where a full run ends.
    void UpdateEndsLikeAFullRun(const std::string& folder, bool fat)
    {
        std::vector<std::string> names;
        for (int i = 1; i <= 12; ++i) {
            names.push_back("Song " + std::to_string(i) + ".mp3");
            Song(names.back(), std::string(1000 + i, 'a' + static_cast<char>(i)));
        }
        const JobOutcome first = Job(names, folder + "/out", true);
        ASSERT_EQ(first.copied, 12);
        if (fat) {
            MadeADayAgo(folder + "/out/");
        }
        const ino_t keptInode = InodeOf(folder + "/out/1/01_Song 1.mp3");

        Song("New 1.mp3", "new");
        Song("New 2.mp3", "new");
        Song("Song 5.mp3", "replaced, and longer than before");
        std::vector<std::string> changed = {"Song 12.mp3", "New 1.mp3", "New 2.mp3"};
        for (int i = 1; i <= 11; ++i) {
            if (i != 7) {
                changed.push_back("Song " + std::to_string(i) + ".mp3");
            }
        }
        const JobOutcome update = Job(changed, folder + "/out", true);
        EXPECT_EQ(m_window.log.back(), "FinishJob()");
        EXPECT_NE(m_window.StatusText().find(", 10 were kept from before."), std::string::npos)
            << m_window.StatusText();
        EXPECT_EQ(update.copied, 3);
        EXPECT_EQ(update.kept, 10);
        EXPECT_TRUE(m_questions.yesNoAsked.empty());
        // Then nothing changed: every copy is kept, the moved ones too, whatever time the file
        // system gave them when they moved; and nothing is written, not even the manifest.
        const ino_t manifestInode = InodeOf(folder + "/out/" + CManifest::kFileName);
        const JobOutcome again = Job(changed, folder + "/out", true);
        EXPECT_EQ(again.copied, 0);
        EXPECT_EQ(again.kept, 13);
        if (!fat) {
            EXPECT_EQ(InodeOf(folder + "/out/" + CManifest::kFileName), manifestInode);
        }

        const JobOutcome full = Job(changed, folder + "/fresh", false);
        EXPECT_EQ(full.copied, 13);
        EXPECT_EQ(Copies(folder + "/out", !fat), Copies(folder + "/fresh", !fat));
        EXPECT_EQ(EntriesOf(folder + "/out"), (std::vector<std::string> {"1", "2", "3"}));
        if (fat) {
            for (const char* subfolder : {"1", "2", "3"}) {
                EXPECT_EQ(EntryOrder(folder + "/out/" + subfolder), EntryOrder(folder + "/fresh/" + subfolder))
                    << subfolder;
            }
        } else {
            // Kept, not written again: the same file under its new name.
            EXPECT_EQ(InodeOf(folder + "/out/1/04_Song 1.mp3"), keptInode);
        }
    }

    long m_songAge = 0;
    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

constexpr long kDay = 24 * 3600;
constexpr long kYear = 365 * kDay;

// Songs made now, a day ago and a year ago: whatever time the file system gave the copies, the
// update keeps the unchanged ones.
TEST_F(UpdateTest, UpdateEndsLikeAFullRunAndKeepsWhatItCan)
{
    for (const long age : {0L, kDay, kYear}) {
        SCOPED_TRACE("songs " + std::to_string(age) + " s old");
        m_songAge = age;
        fs::remove_all(m_temp / "out");
        fs::remove_all(m_temp / "fresh");
        UpdateEndsLikeAFullRun(m_temp.Path(), false);
    }
}

// On FAT, where players play a folder's songs in the order of its entries, the updated folders
// list their songs in playlist order, as a full run's do; with songs a day and a year old.
TEST_F(UpdateTest, UpdateOnAFatStickKeepsThePlaylistOrder)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    for (const long age : {kDay, kYear}) {
        SCOPED_TRACE("songs " + std::to_string(age) + " s old");
        m_songAge = age;
        fs::remove_all(stick + "/out");
        fs::remove_all(stick + "/fresh");
        UpdateEndsLikeAFullRun(stick, true);
    }
}

// An update with nothing changed writes nothing; a changed song is copied again; an earlier copy
// that was changed or removed behind the job's back is made again.
TEST_F(UpdateTest, OnlyWhatChangedIsWritten)
{
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    Song("c.mp3", "c");
    const std::vector<std::string> names = {"a.mp3", "b.mp3", "c.mp3"};
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job(names, out, true).copied, 3);
    const ino_t inode = InodeOf(out + "/1/1_a.mp3");

    JobOutcome again = Job(names, out, true);
    EXPECT_EQ(again.copied, 0);
    EXPECT_EQ(again.kept, 3);
    EXPECT_EQ(InodeOf(out + "/1/1_a.mp3"), inode);

    // The same size, another time: a changed song.
    const std::string b = m_temp / "music/b.mp3";
    const utimbuf yesterday {time(nullptr) - 86400, time(nullptr) - 86400};
    ::utime(b.c_str(), &yesterday);
    fs::remove(out + "/3/3_c.mp3");
    again = Job(names, out, true);
    EXPECT_EQ(again.copied, 2);
    EXPECT_EQ(again.kept, 1);
    EXPECT_EQ(ReadWholeFile(out + "/3/3_c.mp3"), "cc.mp3");
}

// An update never touches what no job made: the user's files stay; one that stands where a new
// copy goes brings the erase question, and No leaves everything as it was.
TEST_F(UpdateTest, UsersFilesStayAndOneInTheWayIsAskedAbout)
{
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"a.mp3"}, out, true).copied, 1);
    m_temp.Write("out/notes.txt", "the user's");

    EXPECT_EQ(Job({"b.mp3", "a.mp3"}, out, true).kept, 1);
    EXPECT_TRUE(m_questions.yesNoAsked.empty());
    EXPECT_EQ(ReadWholeFile(out + "/notes.txt"), "the user's");

    m_temp.Write("out/3/3_c.mp3", "the user's");
    Song("c.mp3", "c");
    m_questions.yesNoAnswer = DialogResult::kNo;
    Job({"b.mp3", "a.mp3", "c.mp3"}, out, true);
    EXPECT_EQ(m_questions.yesNoAsked.size(), 1U);
    EXPECT_EQ(ReadWholeFile(out + "/3/3_c.mp3"), "the user's");
    EXPECT_EQ(ReadWholeFile(out + "/notes.txt"), "the user's");
}

// A manifest is read from a folder that anyone may have written (a stick handed over): names that
// lead out of the output folder, as written or through a linked subfolder, are never removed,
// renamed or kept.
TEST_F(UpdateTest, ManifestNamesOutsideTheFolderAreNeverTouched)
{
    Song("a.mp3", "a");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"a.mp3"}, out, true).copied, 1);
    const std::string outside = m_temp.Write("outside/precious.mp3", "not Zobrel's");
    const std::string beside = m_temp.Write("precious.mp3", "not Zobrel's");
    fs::create_directory_symlink(m_temp / "outside", out + "/2");
    // The files outside are just as their records say, so that only the names guard them.
    const std::string times = "1700000000.000000000";
    for (const std::string& path : {outside, beside}) {
        const timespec recorded[2] = {{1700000000, 0}, {1700000000, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), recorded, 0);
    }
    std::string manifest = ReadWholeFile(out + "/.zobrel-manifest");
    for (const std::string name :
        {"../outside/precious.mp3", "../precious.mp3", "2/precious.mp3", "/outside/precious.mp3"}) {
        manifest += "copy\t" + name + "\tcopied\tcopy\t12\t" + times + "\t" + outside + "\t12\t" + times + "\n";
    }
    manifest += "folder\t..\nplaylist\t../outside/precious.mp3\n";
    m_temp.Write("out/.zobrel-manifest", manifest);

    // The outside file is no song of the playlist: its records are earlier copies that go, from
    // places none of which may reach it.
    TestProfile::StoreRawInt("write playlist", 1);
    const JobOutcome outcome = Job({"a.mp3"}, out, true);
    EXPECT_EQ(outcome.kept, 1);
    EXPECT_EQ(ReadWholeFile(outside), "not Zobrel's");
    EXPECT_EQ(ReadWholeFile(beside), "not Zobrel's");
    const std::optional<CManifest> read = CManifest::ReadFrom(out + "/");
    ASSERT_TRUE(read);
    for (const CManifest::Copy& copy : read->copies) {
        EXPECT_EQ(copy.name.find(".."), std::string::npos) << copy.name;
    }

    // A subfolder that the manifest lists but that is a link: no copy goes through it. The update
    // becomes a full run, whose erase takes only the link.
    Song("b.mp3", "b");
    fs::remove(out + "/2");
    fs::create_directory_symlink(m_temp / "outside", out + "/2");
    m_temp.Write("out/.zobrel-manifest", ReadWholeFile(out + "/.zobrel-manifest") + "folder\t2\n");
    TestProfile::StoreRawInt("number of subdirs", 2);
    EXPECT_EQ(Job({"a.mp3", "b.mp3"}, out, true).copied, 2);
    EXPECT_EQ(EntriesOf(m_temp / "outside"), std::vector<std::string> {"precious.mp3"});
    EXPECT_EQ(TreeOf(out), (std::vector<std::string> {"1/1_a.mp3", "2/2_b.mp3", "Road.m3u"}));
}

// A record whose copy stands right may still list the user's files as its earlier places (a
// manifest edited by hand, or crafted): when its song leaves the playlist, only the copy goes.
// Whatever stands at a place without the record's size and time is somebody else's.
TEST_F(UpdateTest, OnlyPlacesThatHoldTheRecordedCopyAreRemoved)
{
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"a.mp3", "b.mp3"}, out, true).copied, 2);
    m_temp.Write("out/photo.jpg", "the user's photo");
    m_temp.Write("out/mine/notes.txt", "the user's notes");
    std::string manifest = ReadWholeFile(out + "/.zobrel-manifest");
    const size_t record = manifest.find("copy\t2/2_b.mp3");
    ASSERT_NE(record, std::string::npos) << manifest;
    manifest.insert(manifest.find('\n', record), "\tphoto.jpg\tmine/notes.txt");
    m_temp.Write("out/.zobrel-manifest", manifest);

    const JobOutcome outcome = Job({"a.mp3"}, out, true);
    EXPECT_EQ(outcome.kept, 1);
    EXPECT_TRUE(m_questions.yesNoAsked.empty());
    EXPECT_FALSE(fs::exists(out + "/2/2_b.mp3"));
    EXPECT_EQ(ReadWholeFile(out + "/photo.jpg"), "the user's photo");
    EXPECT_EQ(ReadWholeFile(out + "/mine/notes.txt"), "the user's notes");
}

// With the library's drive not mounted, every song is missing: an update, told to go on without
// them, touches nothing and fails. With some songs missing, their earlier copies stay where they
// stand, and the report says how many.
TEST_F(UpdateTest, MissingSongsKeepTheirCopies)
{
    TestProfile::StoreRawInt("ignore missing", 1);
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"a.mp3", "b.mp3"}, out, true).copied, 2);
    const auto before = Copies(out);
    fs::rename(m_temp / "music", m_temp / "unmounted");
    EXPECT_EQ(Job({"a.mp3", "b.mp3"}, out, true).end, JobOutcome::End::kStopped);
    EXPECT_EQ(m_window.log.back(), "FailWithMessage(48)");
    EXPECT_EQ(Copies(out), before);

    fs::rename(m_temp / "unmounted", m_temp / "music");
    fs::remove(m_temp / "music/b.mp3");
    const JobOutcome outcome = Job({"a.mp3", "b.mp3"}, out, true);
    EXPECT_EQ(outcome.end, JobOutcome::End::kFinished);
    EXPECT_EQ(outcome.keptMissing, 1);
    EXPECT_NE(m_window.StatusText().find("1 earlier copy of a song that is missing now was left where it stands."),
        std::string::npos)
        << m_window.StatusText();
    EXPECT_TRUE(fs::exists(out + "/2/2_b.mp3"));
    // And they stay so in the next update too.
    EXPECT_EQ(Job({"a.mp3", "b.mp3"}, out, true).keptMissing, 1);
    EXPECT_TRUE(fs::exists(out + "/2/2_b.mp3"));
}

// A window that asks the job to stop at the first song's turn, as Ctrl+C does.
class StopAtFirstTurn : public CRecordingWindow
{
public:
    void ShowProgress(const std::string& s) override
    {
        CRecordingWindow::ShowProgress(s);
        platform::Interruption::Request();
    }
};

// A window during whose first song the output folder goes away, as when a stick is pulled out.
class TargetGoesAtFirstTurn : public CRecordingWindow
{
public:
    explicit TargetGoesAtFirstTurn(std::string target)
        : m_target(std::move(target))
    { }
    void ShowProgress(const std::string& s) override
    {
        CRecordingWindow::ShowProgress(s);
        fs::remove_all(m_target);
    }

private:
    std::string m_target;
};

// An output folder that is gone ends the job at once, with the folder named, instead of failing
// every song that is left.
TEST_F(UpdateTest, OutputFolderGoneEndsTheJob)
{
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    TestProfile::StoreRaw("target directory", m_temp / "out");
    TargetGoesAtFirstTurn window(m_temp / "out");
    CZobrelApp app(window, m_questions);
    const JobOutcome outcome = app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n"));
    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_TRUE(window.log.back().starts_with("FailWithText(The device of " + m_temp / "out/" + " stopped answering"))
        << window.log.back();
}

// Stopped while copies wait aside (two songs of one title swap their names): what waits goes back
// where a player finds it, and the next update ends as a full run does.
TEST_F(UpdateTest, StoppedUpdateGivesWaitingCopiesBack)
{
    TestProfile::StoreRawInt("split into subdirs", 0);
    TestProfile::StoreRawInt("renumber method", 0);
    m_temp.Write("music/x/s.mp3", "x's song");
    m_temp.Write("music/y/s.mp3", "y's song");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"x/s.mp3", "y/s.mp3"}, out, true).copied, 2);

    StopAtFirstTurn window;
    CZobrelApp app(window, m_questions);
    const JobOutcome stopped = app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/y/s.mp3\nmusic/x/s.mp3\n"));
    platform::Interruption::Clear();
    EXPECT_EQ(stopped.end, JobOutcome::End::kStopped);
    EXPECT_EQ(TreeOf(out), (std::vector<std::string> {"s (2).mp3", "s.mp3"})) << "nothing left waiting aside";
    EXPECT_EQ(ReadWholeFile(out + "/s.mp3"), "y's song");
    EXPECT_EQ(ReadWholeFile(out + "/s (2).mp3"), "x's song");

    const JobOutcome next = Job({"y/s.mp3", "x/s.mp3"}, out, true);
    EXPECT_EQ(next.copied, 0);
    EXPECT_EQ(next.kept, 2);
    EXPECT_EQ(TreeOf(out), (std::vector<std::string> {"s (2).mp3", "s.mp3"}));
}

// On a stick too small to hold the new copies beside the earlier ones, as many earlier copies go
// first as the room demands, and no more; a stop before such a song is copied again names it.
TEST_F(UpdateTest, RoomFirstOnlyAsDemandedAndAStopNamesWhatIsGone)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const TmpfsMount mount(stick, 1 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    TestProfile::StoreRawInt("split into subdirs", 0);
    TestProfile::StoreRawInt("renumber method", 1);
    m_songAge = 24 * 3600;
    Song("a.mp3", std::string(300 * 1024, 'a'));
    Song("b.mp3", std::string(300 * 1024, 'b'));
    ASSERT_EQ(Job({"a.mp3", "b.mp3"}, stick + "/out", true).copied, 2);
    // Both changed since, and in the other order: their copies get other names.
    m_songAge = 0;
    Song("a.mp3", std::string(300 * 1024, 'A'));
    Song("b.mp3", std::string(300 * 1024, 'B'));
    StopAtFirstTurn window;
    CZobrelApp app(window, m_questions);
    const JobOutcome stopped = app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/b.mp3\nmusic/a.mp3\n"));
    platform::Interruption::Clear();
    EXPECT_EQ(stopped.end, JobOutcome::End::kStopped);
    EXPECT_EQ(stopped.removedFirst, 1) << window.StatusText();
    EXPECT_NE(window.StatusText().find("Of the earlier copies, 1 was removed first to make room"), std::string::npos)
        << window.StatusText();
    EXPECT_NE(std::find(window.log.begin(), window.log.end(),
                  "NoteCopyFailure("
                      + m_temp
                          / "music/a.mp3: its earlier copy was removed to make room, and the job "
                            "ended before it was copied again)"),
        window.log.end());
    // b, stopped at its turn, stands as its earlier copy: only the room demanded went first.
    EXPECT_EQ(TreeOf(stick + "/out"), std::vector<std::string> {"2_b.mp3"});

    const JobOutcome next = Job({"b.mp3", "a.mp3"}, stick + "/out", true);
    EXPECT_EQ(next.end, JobOutcome::End::kFinished);
    EXPECT_EQ(TreeOf(stick + "/out"), (std::vector<std::string> {"1_b.mp3", "2_a.mp3"}));
}

// Earlier copies of changed songs that wait aside, because each one's place is the other's new
// name, go back to their places when the update is stopped before their songs' new copies stand.
TEST_F(UpdateTest, StoppedUpdateGivesWaitingEarlierCopiesBack)
{
    TestProfile::StoreRawInt("split into subdirs", 0);
    TestProfile::StoreRawInt("renumber method", 0);
    m_songAge = kDay;
    Song("x/s.mp3", "x's song");
    Song("y/s.mp3", "y's song");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"x/s.mp3", "y/s.mp3"}, out, true).copied, 2);
    const auto before = Copies(out);
    m_songAge = 0;
    Song("x/s.mp3", "x's song, changed");
    Song("y/s.mp3", "y's song, changed");

    StopAtFirstTurn window;
    CZobrelApp app(window, m_questions);
    EXPECT_EQ(
        app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/y/s.mp3\nmusic/x/s.mp3\n")).end, JobOutcome::End::kStopped);
    platform::Interruption::Clear();
    EXPECT_EQ(Copies(out), before) << "each earlier copy back in its place, nothing left aside";
}

// An earlier copy that stays, for a song missing now, stays also where a killed job left it in a
// staging folder: that folder is not cleared with the temporaries.
TEST_F(UpdateTest, CopyKeptInAnOldStagingFolderStays)
{
    TestProfile::StoreRawInt("split into subdirs", 0);
    TestProfile::StoreRawInt("renumber method", 0);
    TestProfile::StoreRawInt("ignore missing files", 1);
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"a.mp3", "b.mp3"}, out, true).copied, 2);
    fs::create_directory(out + "/.zobrel-update-7");
    fs::rename(out + "/b.mp3", out + "/.zobrel-update-7/0");
    std::string manifest = ReadWholeFile(out + "/.zobrel-manifest");
    manifest.replace(manifest.find("copy\tb.mp3\t"), 11, "copy\t.zobrel-update-7/0\t");
    m_temp.Write("out/.zobrel-manifest", manifest);
    fs::remove(m_temp / "music/b.mp3");

    const JobOutcome outcome = Job({"a.mp3", "b.mp3"}, out, true);
    EXPECT_EQ(outcome.keptMissing, 1) << m_window.StatusText();
    EXPECT_EQ(ReadWholeFile(out + "/.zobrel-update-7/0"), "bb.mp3");
}

// A kept copy that waits where a killed job left it, in that job's staging folder, stays there when
// the next update is stopped before its turn: the folder is no temporary to clear.
TEST_F(UpdateTest, StoppedUpdateLeavesACopyWaitingFromAKilledJob)
{
    TestProfile::StoreRawInt("split into subdirs", 0);
    TestProfile::StoreRawInt("renumber method", 0);
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    const std::string out = m_temp / "out";
    ASSERT_EQ(Job({"a.mp3", "b.mp3"}, out, true).copied, 2);
    fs::create_directory(out + "/.zobrel-update-7");
    fs::rename(out + "/b.mp3", out + "/.zobrel-update-7/1.mp3");
    std::string manifest = ReadWholeFile(out + "/.zobrel-manifest");
    const size_t record = manifest.find("copy\tb.mp3\t");
    manifest.insert(manifest.find('\n', record), "\t.zobrel-update-7/1.mp3");
    m_temp.Write("out/.zobrel-manifest", manifest);

    StopAtFirstTurn window;
    CZobrelApp app(window, m_questions);
    const JobOutcome stopped = app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n"));
    platform::Interruption::Clear();
    EXPECT_EQ(stopped.end, JobOutcome::End::kStopped);
    const std::vector<std::string> left = TreeOf(out);
    EXPECT_TRUE(std::any_of(left.begin(), left.end(), [&](const std::string& name) {
        return ReadWholeFile(out + "/" + name) == "bb.mp3";
    })) << "b's copy is gone";

    const JobOutcome next = Job({"a.mp3", "b.mp3"}, out, true);
    EXPECT_EQ(next.copied, 0) << m_window.StatusText();
    EXPECT_EQ(TreeOf(out), (std::vector<std::string> {"a.mp3", "b.mp3"}));
}

// The output folder is a mount point (a stick's root): cleaning empties it and keeps it, with a
// question only for what no job made.
TEST_F(UpdateTest, MountPointIsClearedAndKept)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const TmpfsMount mount(stick, 1 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    Song("a.mp3", "a");
    Song("b.mp3", "b");
    ASSERT_EQ(Job({"a.mp3"}, stick, false).copied, 1);
    EXPECT_EQ(Job({"b.mp3"}, stick, false).copied, 1);
    EXPECT_TRUE(m_questions.yesNoAsked.empty());
    EXPECT_EQ(TreeOf(stick), std::vector<std::string> {"1/1_b.mp3"});

    m_temp.Write("stick/photo.jpg", "the user's");
    EXPECT_EQ(Job({"a.mp3"}, stick, false).copied, 1);
    EXPECT_EQ(m_questions.yesNoAsked.size(), 1U);
    EXPECT_EQ(TreeOf(stick), std::vector<std::string> {"1/1_a.mp3"});
    EXPECT_TRUE(platform::IsMountPoint(stick));
}

// The playlist for players names every copy in playlist order, relative to itself: our own reader
// finds the copies from it. It goes with the next job that writes none, and is listed as the
// job's own.
TEST_F(UpdateTest, PlaylistOnTheDeviceNamesTheCopiesInOrder)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    for (const std::string& folder : {m_temp / "out", stick + "/out"}) {
        if (folder.starts_with(stick) && !mount.Mounted()) {
            continue;
        }
        SCOPED_TRACE(folder);
        std::vector<std::string> names;
        // (The FUSE driver of FAT takes no names beyond ASCII.)
        for (const char* name : {"b.mp3", "A long name, really.mp3", "a.mp3", "d.mp3"}) {
            Song(name, name);
            names.push_back(name);
        }
        TestProfile::StoreRawInt("write playlist", 1);
        ASSERT_EQ(Job(names, folder, false).copied, 4) << testing::PrintToString(m_window.log);

        CM3uReader reader;
        reader.ReadPlaylist(folder + "/Road.m3u", false);
        CSongLocator locator(folder + "/", CPathMap());
        std::vector<std::string> found;
        for (const std::string_view entry : reader.GetSongs()) {
            std::string path;
            platform::SourceFile file;
            EXPECT_TRUE(locator.Locate(std::string(entry), path, file)) << entry;
            found.push_back(ReadWholeFile(path));
        }
        EXPECT_EQ(found,
            (std::vector<std::string> {
                "b.mp3b.mp3", "A long name, really.mp3A long name, really.mp3", "a.mp3a.mp3", "d.mp3d.mp3"}));
        const bool fat = folder.starts_with(stick);
        EXPECT_TRUE(ReadWholeFile(folder + "/Road.m3u").starts_with(fat ? "1\\1_b.mp3\r\n" : "1/1_b.mp3\n"));
        EXPECT_EQ(CManifest::ReadFrom(folder + "/")->playlists, std::vector<std::string> {"Road.m3u"});

        TestProfile::StoreRawInt("write playlist", 0);
        EXPECT_EQ(Job(names, folder, true).kept, 4);
        EXPECT_FALSE(fs::exists(folder + "/Road.m3u"));
        EXPECT_TRUE(m_questions.yesNoAsked.empty());
    }
}

// The manifest reads back what it wrote, names with tabs, line breaks and backslashes included;
// a file of another kind or version is no manifest.
TEST(Manifest, ReadsBackWhatItWrote)
{
    CManifest manifest;
    manifest.folders = {"01", "02"};
    manifest.copies.push_back(
        {"01/a\tb\\c\nd.mp3", "copied", "copy", 12, {1700000000, 5}, "/music/a\tb.mp3", 12, {1700000000, 5}, {}});
    manifest.copies.push_back(
        {"02/x.mp3", "renamed", "copy", 3, {1, 999999999}, "/music/x.mp3", 3, {1, 999999999}, {".zobrel-u/1", "x"}});
    manifest.playlists = {"Road.m3u"};
    const std::optional<CManifest> read = CManifest::Parse(manifest.Text());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Text(), manifest.Text());
    EXPECT_EQ(read->copies[0].name, "01/a\tb\\c\nd.mp3");
    EXPECT_EQ(read->copies[1].formerPlaces, (std::vector<std::string> {".zobrel-u/1", "x"}));
    EXPECT_EQ(read->copies[1].copyModified.tv_nsec, 999999999);

    EXPECT_FALSE(CManifest::Parse("zobrel-manifest\t2\n"));
    EXPECT_FALSE(CManifest::Parse("#EXTM3U\n"));
    // A broken record costs only itself.
    const std::optional<CManifest> partly = CManifest::Parse("zobrel-manifest\t1\ncopy\tcut\nfolder\t01\n");
    ASSERT_TRUE(partly);
    EXPECT_TRUE(partly->copies.empty());
    EXPECT_EQ(partly->folders, std::vector<std::string> {"01"});
}

} // namespace

namespace {

// Names that lead out of the output folder or name no entry in it are dropped with their record,
// however few their parts.
TEST(Manifest, NamesThatLeadOutAreDropped)
{
    const std::string fields = "\tcopied\tcopy\t1\t1.000000000\t/music/a.mp3\t1\t1.000000000";
    for (const std::string name : {"../x", "..", "a/../x", "./x", "/x", "a//x", "a/b/c", "a/.zobrel-update-1/b/c"}) {
        const std::optional<CManifest> manifest = CManifest::Parse("zobrel-manifest\t1\ncopy\t" + name + fields + "\n");
        ASSERT_TRUE(manifest);
        EXPECT_TRUE(manifest->copies.empty()) << name;
        const std::optional<CManifest> asPlace
            = CManifest::Parse("zobrel-manifest\t1\ncopy\tx" + fields + "\t" + name + "\n");
        EXPECT_TRUE(asPlace->copies.empty()) << name << " as an earlier place";
    }
    EXPECT_EQ(CManifest::Parse("zobrel-manifest\t1\ncopy\t1/x" + fields + "\n")->copies.size(), 1U);
    // A copy waits in its folder's staging folder under a third part.
    EXPECT_EQ(
        CManifest::Parse("zobrel-manifest\t1\ncopy\t1/x" + fields + "\t1/.zobrel-update-1/3\n")->copies.size(), 1U);
    EXPECT_TRUE(
        CManifest::Parse("zobrel-manifest\t1\ncopy\t1/.zobrel-update-1/../../x" + fields + "\n")->copies.empty());
}

} // namespace
