#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <thread>

#include "output/Manifest.h"
#include "support/AudioMaker.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// Songs of the sizes that take every road through the copier: small copies left to the kernel,
// and large ones written back and named once the disk has them.
const std::map<std::string, size_t> kSongs
    = {{"a.mp3", 3000}, {"b.mp3", 70 * 1024}, {"c.mp3", 5 << 20}, {"d.mp3", 0}, {"e.mp3", 2 << 20}};

constexpr const char* kFinished = "We're finnish. (Suomi anyone?)";

// The real program on a playlist of the songs above, with or without a fault, in a folder of its
// own; settings come from the options, and the store lives in the folder too.
class FaultInjection : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        // The sanitizers' runtime takes the same calls as the preloaded library; the normal build
        // runs these tests.
        GTEST_SKIP() << "not with the address sanitizer";
#endif
        std::string playlist;
        for (const auto& [name, size] : kSongs) {
            std::string bytes(size, '\0');
            for (size_t i = 0; i < size; ++i) {
                bytes[i] = static_cast<char>((i * 131 + name[0]) % 251);
            }
            m_temp.Write("music/" + name, bytes);
            playlist += "music/" + name + "\n";
        }
        m_temp.Write("Road.m3u", playlist);
        m_before = Snapshot(m_temp / "music");
    }

    ProgramRun RunProgram(const std::string& fault, const std::string& countFile = {}, int killAfterMicroseconds = -1,
        const std::vector<std::string>& options
        = {"--no-split", "--renumber", "none", "--clean", "--verify", "--write-playlist", "--yes"})
    {
        std::vector<std::string> environment;
        if (!fault.empty()) {
            environment.push_back("ZOBREL_FAULT=" + fault);
        }
        if (!countFile.empty()) {
            environment.push_back("ZOBREL_FAULT_COUNT=" + countFile);
        }
        std::vector<std::string> arguments = {"--headless", "--target", m_temp / "out"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(m_temp / "Road.m3u");
        return ProgramRun::Of(arguments, m_temp / "config", environment, killAfterMicroseconds);
    }

    // Every file under a folder, by its path inside it, with its bytes.
    static std::map<std::string, std::string> Snapshot(const std::string& folder)
    {
        std::map<std::string, std::string> files;
        if (!fs::exists(folder)) {
            return files;
        }
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            const std::string relative = fs::relative(entry.path(), folder).string();
            if (relative == CManifest::kFileName || relative == "Road.m3u") {
                continue; // what the job made there beside the copies: its record, the playlist
            }
            files[relative] = entry.is_regular_file() ? ReadWholeFile(entry.path().string()) : std::string("<other>");
        }
        return files;
    }

    // What must hold after any end but a kill: each file in the output is a whole copy of its song,
    // nothing else is there, nothing outside changed, and the exit status and the report agree.
    void ExpectSound(const ProgramRun& run, bool killed = false)
    {
        const auto out = Snapshot(m_temp / "out");
        for (const auto& [name, bytes] : out) {
            const auto song = m_before.find(name);
            // An empty temporary folder that a failing disk kept the job from removing is no
            // song; the next run takes it away.
            const bool emptyTemporaryFolder = name.starts_with(".zobrel-") && bytes == "<other>";
            if (song == m_before.end()) {
                EXPECT_TRUE(killed || emptyTemporaryFolder) << "stray entry " << name;
            } else {
                EXPECT_EQ(bytes, song->second) << name << " is no whole copy";
            }
        }
        EXPECT_EQ(Snapshot(m_temp / "music"), m_before) << "a song changed";
        if (killed) {
            return;
        }
        ASSERT_NE(run.exitStatus, -1) << "the program crashed";
        if (run.exitStatus == 0) {
            EXPECT_EQ(std::count_if(
                          out.begin(), out.end(), [this](const auto& file) { return m_before.contains(file.first); }),
                kSongs.size())
                << run.out;
            EXPECT_NE(run.out.find(kFinished), std::string::npos) << run.out;
            // Settings that could not be read are named, and the job goes on with the defaults.
            const size_t settingsNote = run.out.find("could not be read (");
            EXPECT_EQ(
                run.out.find("could not", settingsNote == std::string::npos ? 0 : run.out.find('\n', settingsNote)),
                std::string::npos)
                << run.out;
        } else if (run.exitStatus == 3) {
            EXPECT_NE(run.out.find("could not be copied"), std::string::npos) << run.out;
            EXPECT_LT(out.size(), kSongs.size()) << run.out;
        } else {
            EXPECT_EQ(run.exitStatus, 1) << run.out;
            EXPECT_EQ(run.out.find(kFinished), std::string::npos) << run.out;
        }
    }

    TempFolder m_temp;
    std::map<std::string, std::string> m_before;
};

// Every call the program makes that touches the disk fails in turn (the first, one in the middle
// and the last of each kind) with a disk's error, a full disk, a refusal and an interruption:
// whatever happens, no damaged song stands under a final name, nothing outside the output changes,
// and nothing that failed is reported as done.
TEST_F(FaultInjection, EveryCallFailingKeepsEveryPromise)
{
    const ProgramRun clean = RunProgram("", m_temp / "counts.txt");
    ASSERT_EQ(clean.exitStatus, 0) << clean.out;
    ExpectSound(clean);
    const std::map<std::string, long> counts = CallCounts(m_temp / "counts.txt");
    ASSERT_FALSE(counts.empty()) << "the fault library was not loaded";

    int cases = 0;
    for (const auto& [name, count] : counts) {
        const std::set<long> positions = {1, (count + 1) / 2, count};
        for (const long position : positions) {
            if (position < 1 || position > count) {
                continue;
            }
            for (const int error : {EIO, ENOSPC, EACCES, EINTR}) {
                const std::string fault = name + ":" + std::to_string(position) + ":" + std::to_string(error);
                SCOPED_TRACE(fault);
                fs::remove_all(m_temp / "out");
                ExpectSound(RunProgram(fault));
                ++cases;
            }
        }
    }
    RecordProperty("cases", cases);
}

// The program killed at moments spread over a job leaves no partial song under a final name, and
// the next run ends complete and right.
TEST_F(FaultInjection, KilledJobLeavesNoPartialSongAndTheNextRunEndsRight)
{
    for (int moment = 0; moment < 12; ++moment) {
        SCOPED_TRACE("killed after " + std::to_string(moment * 4) + " ms");
        ExpectSound(RunProgram("", {}, moment * 4000), true);
        const ProgramRun next = RunProgram("");
        EXPECT_EQ(next.exitStatus, 0) << next.out;
        ExpectSound(next);
    }
}

// An update killed as it makes any of its renames or removals loses no song: every kept copy
// stands somewhere in the output folder, where the next update finds it, and the next run, an
// update or a full one, ends where a full run ends, without a question.
TEST_F(FaultInjection, KilledUpdateLosesNoSongAndTheNextRunEndsRight)
{
    const std::vector<std::string> update = {"--split", "2", "--renumber", "smart", "--update"};
    const std::vector<std::string> full = {"--split", "2", "--renumber", "smart", "--no-update", "--clean"};
    const std::string before = "music/a.mp3\nmusic/b.mp3\nmusic/c.mp3\nmusic/d.mp3\nmusic/e.mp3\n";
    const std::string after = "music/f.mp3\nmusic/e.mp3\nmusic/a.mp3\nmusic/c.mp3\nmusic/b.mp3\n";
    m_temp.Write("music/f.mp3", "a new song");
    m_temp.Write("Road.m3u", after);
    ASSERT_EQ(RunProgram("", {}, -1, full).exitStatus, 0);
    const auto expected = Snapshot(m_temp / "out");

    m_temp.Write("Road.m3u", before);
    fs::remove_all(m_temp / "out");
    ASSERT_EQ(RunProgram("", {}, -1, update).exitStatus, 0);
    m_temp.Write("Road.m3u", after);
    ASSERT_EQ(RunProgram("", m_temp / "counts.txt", -1, update).exitStatus, 0);
    ASSERT_EQ(Snapshot(m_temp / "out"), expected);
    const std::map<std::string, long> counts = CallCounts(m_temp / "counts.txt");

    int cases = 0;
    for (const char* call : {"rename", "renameat", "unlink", "unlinkat", "linkat", "mkdir"}) {
        const auto count = counts.find(call);
        for (long position = 1; count != counts.end() && position <= count->second; ++position) {
            const std::string fault = std::string(call) + ":" + std::to_string(position) + ":kill";
            SCOPED_TRACE(fault);
            fs::remove_all(m_temp / "out");
            m_temp.Write("Road.m3u", before);
            ASSERT_EQ(RunProgram("", {}, -1, update).exitStatus, 0);
            m_temp.Write("Road.m3u", after);
            EXPECT_EQ(RunProgram(fault, {}, -1, update).exitStatus, -1) << "not killed";

            std::multiset<std::string> standing;
            for (const auto& [name, bytes] : Snapshot(m_temp / "out")) {
                standing.insert(bytes);
            }
            for (const char* kept : {"a.mp3", "b.mp3", "c.mp3", "e.mp3"}) {
                EXPECT_TRUE(standing.contains(m_before.at(kept))) << kept << " was lost";
            }
            const bool updating = ++cases % 2 == 0;
            const ProgramRun next = RunProgram("", {}, -1, updating ? update : full);
            EXPECT_EQ(next.exitStatus, 0) << next.out;
            if (updating) {
                // Every kept copy found again, wherever the kill left it: only the new song is copied.
                EXPECT_NE(next.out.find("\n1 song was copied to "), std::string::npos) << next.out;
                EXPECT_NE(next.out.find(", 4 were kept from before."), std::string::npos) << next.out;
            }
            EXPECT_EQ(Snapshot(m_temp / "out"), expected);
        }
    }
    RecordProperty("cases", cases);
}

} // namespace

namespace {

// An update that replaces every copy (every song changed since, and the playlist reversed, so that
// each copy takes a name another song's copy had) keeps the device playable when it is killed at
// any of its renames, removals or links: each song stands as its earlier copy or as its new one,
// under a name ending in .mp3; and the next update ends where a full run ends.
TEST_F(FaultInjection, KilledFullReplacementLeavesEverySongOnTheDevice)
{
    const std::vector<std::string> update = {"--split", "2", "--renumber", "smart", "--update"};
    const std::vector<std::string> full = {"--split", "2", "--renumber", "smart", "--no-update", "--clean"};
    std::map<std::string, std::string> older;
    std::map<std::string, std::string> newer;
    for (const auto& [name, bytes] : m_before) {
        older[name] = bytes;
        newer[name] = bytes + " changed since";
    }
    auto writeSongs = [&](const std::map<std::string, std::string>& songs) {
        std::string playlist;
        for (const auto& [name, bytes] : songs) {
            m_temp.Write("music/" + name, bytes);
            playlist = &songs == &older ? playlist + "music/" + name + "\n" : "music/" + name + "\n" + playlist;
        }
        m_temp.Write("Road.m3u", playlist);
    };
    writeSongs(newer);
    ASSERT_EQ(RunProgram("", {}, -1, full).exitStatus, 0);
    const auto expected = Snapshot(m_temp / "out");
    auto freshUpdate = [&](const std::string& fault, const std::string& countFile) {
        fs::remove_all(m_temp / "out");
        writeSongs(older);
        EXPECT_EQ(RunProgram("", {}, -1, update).exitStatus, 0);
        writeSongs(newer);
        return RunProgram(fault, countFile, -1, update);
    };
    ASSERT_EQ(freshUpdate("", m_temp / "counts.txt").exitStatus, 0);
    ASSERT_EQ(Snapshot(m_temp / "out"), expected);
    const std::map<std::string, long> counts = CallCounts(m_temp / "counts.txt");

    int cases = 0;
    for (const char* call : {"rename", "renameat", "unlink", "unlinkat", "linkat"}) {
        const auto count = counts.find(call);
        for (long position = 1; count != counts.end() && position <= count->second; ++position) {
            const std::string fault = std::string(call) + ":" + std::to_string(position) + ":kill";
            SCOPED_TRACE(fault);
            EXPECT_EQ(freshUpdate(fault, {}).exitStatus, -1) << "not killed";
            // Under a name a player plays: a copy waiting aside keeps its extension.
            std::multiset<std::string> standing;
            for (const auto& [name, bytes] : Snapshot(m_temp / "out")) {
                if (name.ends_with(".mp3")) {
                    standing.insert(bytes);
                }
            }
            for (const auto& [name, bytes] : older) {
                EXPECT_TRUE(standing.contains(bytes) || standing.contains(newer.at(name))) << name << " is gone";
            }
            const ProgramRun next = RunProgram("", {}, -1, update);
            EXPECT_EQ(next.exitStatus, 0) << next.out;
            EXPECT_EQ(Snapshot(m_temp / "out"), expected);
            ++cases;
        }
    }
    EXPECT_GT(cases, 0);
    RecordProperty("cases", cases);
}

} // namespace

namespace {

// A job killed some way into its copying resumes where it stood at its last checkpoint (a second
// apart at least): the next update keeps what the killed job had made and flushed, makes the rest,
// and leaves the folder as a whole run does.
TEST_F(FaultInjection, KilledJobResumesFromItsLastCheckpoint)
{
    std::string playlist;
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "music/song" + std::to_string(i) + ".mp3";
        m_temp.Write(name, std::string(50000, static_cast<char>('a' + i)));
        playlist += name + "\n";
    }
    m_temp.Write("Road.m3u", playlist);
    const std::vector<std::string> options = {"--no-split", "--renumber", "none", "--update", "--yes"};
    ASSERT_EQ(RunProgram("", {}, -1, options).exitStatus, 0);
    const std::map<std::string, std::string> whole = Snapshot(m_temp / "out");
    fs::remove_all(m_temp / "out");
    ASSERT_EQ(RunProgram("", m_temp / "counts.txt", -1, options).exitStatus, 0);
    const long names = CallCounts(m_temp / "counts.txt").at("linkat"); // a copy's naming, and the journal's
    ASSERT_GE(names, 8);
    fs::remove_all(m_temp / "out");

    // Stopped as the third copy is named, for longer than a checkpoint waits; killed at the seventh.
    std::vector<std::string> arguments = {"--headless", "--target", m_temp / "out"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(m_temp / "Road.m3u");
    const ProgramRun killed = ProgramRun::Of(arguments, m_temp / "config",
        {"ZOBREL_FAULT=linkat:" + std::to_string(names - 5) + ":stop",
            "ZOBREL_FAULT_THEN=linkat:" + std::to_string(names - 1) + ":kill"},
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(1200)); });
    ASSERT_EQ(killed.exitStatus, -1) << "not killed\n" << killed.out;
    const ProgramRun resumed = RunProgram("", {}, -1, options);
    EXPECT_EQ(resumed.exitStatus, 0) << resumed.out << resumed.err;
    EXPECT_NE(resumed.out.find(" were kept from before."), std::string::npos) << resumed.out;
    EXPECT_EQ(resumed.out.find(", 0 were kept from before."), std::string::npos) << resumed.out;
    EXPECT_EQ(Snapshot(m_temp / "out"), whole);
}

// A device whose driver tells no sizes (some FUSE drivers) is copied to unchecked, and the report
// and the dry run say so rather than keep quiet about it.
TEST_F(FaultInjection, DeviceThatTellsNoSizesIsNamed)
{
    const ProgramRun run = RunProgram("statvfs:1:" + std::to_string(ENOSYS));
    EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
    EXPECT_NE(
        run.out.find("The room was not checked: the device does not say how much room it has.\n"), std::string::npos)
        << run.out;
    const ProgramRun dryRun = RunProgram("statvfs:1:" + std::to_string(ENOSYS), {}, -1, {"--dry-run"});
    EXPECT_NE(dryRun.err.find("size: not checked (the device does not say how much room it has)\n"), std::string::npos)
        << dryRun.err;
    EXPECT_EQ(RunProgram({}).out.find("The room was not checked"), std::string::npos);
}

// A device that stops answering (its FUSE driver gone: ENOTCONN) ends the job at once, with a
// message that names the output folder, instead of failing every song that is left one by one.
TEST_F(FaultInjection, DeviceThatStopsAnsweringEndsTheJob)
{
    const ProgramRun run = RunProgram("copy_file_range:1:" + std::to_string(ENOTCONN));
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_NE(run.out.find("The device of " + m_temp / "out/"
                  + " stopped answering: Transport endpoint is not "
                    "connected. The job ended there;"),
        std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Could not copy"), std::string::npos) << run.out;
}

} // namespace

namespace {

// When the flush at the end fails, nothing the job wrote can be trusted: the manifest says so, and
// the next update makes those copies again instead of keeping them.
TEST_F(FaultInjection, FailedFlushLeavesTheCopiesToBeMadeAgain)
{
    const std::vector<std::string> update = {"--no-split", "--renumber", "none", "--update"};
    ASSERT_EQ(RunProgram("", {}, -1, update).exitStatus, 0);
    m_temp.Write("music/b.mp3", "b, changed since");
    const ProgramRun failed = RunProgram("syncfs:1:" + std::to_string(EIO), {}, -1, update);
    EXPECT_NE(failed.exitStatus, 0);
    EXPECT_NE(failed.out.find("could not be written to the disk: Input/output error"), std::string::npos) << failed.out;
    const ProgramRun next = RunProgram("", {}, -1, update);
    EXPECT_EQ(next.exitStatus, 0) << next.out;
    EXPECT_NE(next.out.find("\n1 song was copied to "), std::string::npos) << next.out;
    EXPECT_EQ(ReadWholeFile(m_temp / "out/b.mp3"), "b, changed since");
}

} // namespace

namespace {

// A file the job writes whose close reports an error (a late write error of the disk) is never
// taken for written: converting a song, whichever written file's close fails (the manifest, the
// MP3, the playlist for players), the job does not end as a success, and the MP3's is the song's
// failure. The last written descriptor closed is the job's lock, which holds no data.
TEST_F(FaultInjection, FailedCloseOfAWrittenFileIsNoSuccess)
{
    ASSERT_EQ(MakeSong(m_temp / "music/w.wav", {"wav", AV_CODEC_ID_PCM_S16LE, 44100, 2, 0.5, {}}), "");
    m_temp.Write("Road.m3u", "music/w.wav\n");
    const std::vector<std::string> options
        = {"--no-split", "--renumber", "none", "--convert", "--write-playlist", "--yes"};
    ASSERT_EQ(RunProgram("", {}, -1, options).exitStatus, 0); // the settings are stored once
    fs::remove_all(m_temp / "out");
    ASSERT_EQ(RunProgram("", m_temp / "counts.txt", -1, options).exitStatus, 0);
    const long closes = CallCounts(m_temp / "counts.txt").at("close-written");
    ASSERT_GT(closes, 3);
    bool mp3Named = false;
    for (long position = 1; position < closes; ++position) {
        const std::string fault = "close-written:" + std::to_string(position) + ":" + std::to_string(EIO);
        SCOPED_TRACE(fault);
        fs::remove_all(m_temp / "out");
        const ProgramRun run = RunProgram(fault, {}, -1, options);
        EXPECT_NE(run.exitStatus, 0) << run.out;
        mp3Named
            = mp3Named || (run.exitStatus == 3 && run.out.find("1 song could not be copied:") != std::string::npos);
    }
    EXPECT_TRUE(mp3Named);
    RecordProperty("cases", static_cast<int>(closes - 1));
}

} // namespace

namespace {

// A song whose reading fails (a disk's read error) while the job looks at what it holds, or while
// it is converted, fails with the read error: it is never copied as it is (a FLAC on a player of
// MP3 alone) nor named a damaged file.
TEST_F(FaultInjection, ReadErrorOfASongIsAFailedSong)
{
    const std::vector<std::string> options = {"--no-split", "--renumber", "none", "--convert", "--player", "stick"};
    for (const auto& [format, codec] :
        {std::pair {"flac", AV_CODEC_ID_FLAC}, std::pair {"wav", AV_CODEC_ID_PCM_S16LE}}) {
        const std::string name = std::string("Song.") + format;
        SCOPED_TRACE(name);
        ASSERT_EQ(MakeSong(m_temp / ("music/" + name), {format, codec, 44100, 2, 3, {}}), "");
        m_temp.Write("Road.m3u", "music/" + name + "\n");
        ASSERT_EQ(RunProgram("", {}, -1, options).exitStatus, 0); // the settings are stored once
        ASSERT_EQ(RunProgram("", m_temp / "counts.txt", -1, options).exitStatus, 0);
        const std::string whole = ReadWholeFile(m_temp / "out/Song.mp3");
        const long reads = CallCounts(m_temp / "counts.txt").at("read");
        int failed = 0;
        for (long position = 1; position <= reads; ++position) {
            const std::string fault = "read:" + std::to_string(position) + ":" + std::to_string(EIO);
            SCOPED_TRACE(fault);
            fs::remove_all(m_temp / "out");
            const ProgramRun run = RunProgram(fault, {}, -1, options);
            EXPECT_FALSE(fs::exists(m_temp / ("out/" + name))) << run.out;
            EXPECT_EQ(run.out.find("Invalid data"), std::string::npos) << run.out;
            if (run.exitStatus == 3) {
                EXPECT_NE(run.out.find("Input/output error)"), std::string::npos) << run.out;
                ++failed;
            } else if (run.exitStatus == 0) {
                // Whole, not cut short where the read failed.
                EXPECT_EQ(ReadWholeFile(m_temp / "out/Song.mp3").size(), whole.size()) << run.out;
            }
        }
        EXPECT_GT(failed, 1) << "no read of the song failed";
    }
}

} // namespace

namespace {

// An earlier copy that its user changed after the job planned to remove it (while the job copied
// another song) is no longer the job's copy: it stays, and the job removes nothing else for it.
TEST_F(FaultInjection, CopyChangedAfterThePlanStays)
{
    const std::vector<std::string> update = {"--no-split", "--renumber", "none", "--update"};
    m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n");
    ASSERT_EQ(RunProgram("", {}, -1, update).exitStatus, 0);
    m_temp.Write("Road.m3u", "music/b.mp3\nmusic/c.mp3\n");
    std::vector<std::string> arguments = {"--headless", "--target", m_temp / "out"};
    arguments.insert(arguments.end(), update.begin(), update.end());
    arguments.push_back(m_temp / "Road.m3u");
    const std::string changed = m_before.at("a.mp3") + " and the user's words";
    const ProgramRun run = ProgramRun::Of(arguments, m_temp / "config", {"ZOBREL_FAULT=copy_file_range:1:stop"},
        [&] { m_temp.Write("out/a.mp3", changed); });
    EXPECT_EQ(run.exitStatus, 0) << run.out;
    EXPECT_EQ(ReadWholeFile(m_temp / "out/a.mp3"), changed);
    EXPECT_EQ(ReadWholeFile(m_temp / "out/c.mp3"), m_before.at("c.mp3"));
}

} // namespace
