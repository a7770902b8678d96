#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include "media/ConverterModule.h"
#include "player/StickRepair.h"
#include "support/AudioMaker.h"
#include "support/FatMount.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

// The audio frames of an MP3: from the first frame after its ID3v2 tag to its ID3v1 tag. A repair
// that writes new tags keeps them byte for byte.
std::string AudioOf(const std::string& mp3)
{
    size_t start = 0;
    if (mp3.starts_with("ID3") && mp3.size() >= 10) {
        start = 10;
        for (int at = 6; at < 10; ++at) {
            start += static_cast<size_t>(static_cast<unsigned char>(mp3[at]) & 0x7f) << (7 * (9 - at));
        }
    }
    start = mp3.find('\xff', start);
    const size_t end
        = mp3.size() >= 128 && mp3.compare(mp3.size() - 128, 3, "TAG") == 0 ? mp3.size() - 128 : mp3.size();
    return start == std::string::npos || start >= end ? mp3 : mp3.substr(start, end - start);
}

// Every file below a folder, hidden ones too, by its path inside it, with its bytes.
std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), folder).string()] = ReadWholeFile(entry.path().string());
        }
    }
    return files;
}

// The names of a folder in the order the file system lists them: on FAT, the order of its entries.
std::vector<std::string> ListedOrder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

std::string Lines(const std::vector<std::string>& lines)
{
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    return all;
}

// A FAT stick of a user's: photos, a note, and an album of MP3s tagged ID3v2.4 (the player reads
// 2.3), each folder's entries made out of name order.
class RepairTest : public ::testing::Test
{
protected:
    // On FAT, or in a folder of the temporary's own file system, where the third song's name is
    // accented (this FAT driver makes no such names).
    explicit RepairTest(bool onFat = true)
        : m_third(onFat ? "Three" : "Thrée")
        , m_onFat(onFat)
    { }

    void SetUp() override
    {
        if (m_onFat) {
            m_mount = std::make_unique<FatMount>(m_temp / "fat.img", m_stick);
            if (!m_mount->Mounted()) {
                GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
            }
        }
        for (const auto& [title, seconds] :
            {std::pair {"One", 0.3}, std::pair {"Two", 0.4}, std::pair {m_third.c_str(), 0.5}}) {
            const std::string made = m_temp / (std::string(title) + ".mp3");
            ASSERT_EQ(MakeSong(made, {"mp3", AV_CODEC_ID_MP3, 44100, 2, seconds, {{"title", title}}}), "");
            m_songs[title] = ReadWholeFile(made);
        }
        std::string why;
        m_converter = media::ConverterModule::Get(why);
        ASSERT_NE(m_converter, nullptr) << why;
        Fill();
    }

    // The stick as the user had it; everything on it before goes.
    void Fill()
    {
        for (const auto& entry : fs::directory_iterator(m_stick)) {
            fs::remove_all(entry.path());
        }
        const auto put = [this](const std::string& relative, const std::string& bytes) {
            fs::create_directories(fs::path(m_stick + "/" + relative).parent_path());
            std::ofstream(m_stick + "/" + relative, std::ios::binary) << bytes;
        };
        put("photos/B.jpg", "a photo of the sea"); // before a.jpg in byte order, after it in name order
        put("photos/a.jpg", "a photo of the hills");
        put("notes.txt", "my own notes");
        put("Road/03 " + m_third + ".mp3", m_songs[m_third]);
        put("Road/01 One.mp3", m_songs["One"]);
        put("Road/02 Two.mp3", m_songs["Two"]);
    }

    // Each song's audio stands in exactly one file below the stick (at its own place once done),
    // and the user's own files are as they were.
    void ExpectNothingLost(bool done)
    {
        const std::map<std::string, std::string> files = FilesBelow(m_stick);
        for (const auto& [title, bytes] : m_songs) {
            int found = 0;
            std::string where;
            for (const auto& [path, content] : files) {
                if (content.find(AudioOf(bytes)) != std::string::npos) {
                    ++found;
                    where = path;
                }
            }
            EXPECT_GE(found, 1) << title << " is gone";
            if (done) {
                EXPECT_EQ(found, 1) << title;
                EXPECT_TRUE(where.starts_with("Road/") && where.ends_with(title + ".mp3")) << where;
            }
        }
        const std::map<std::string, std::string> own = {{"photos/a.jpg", "a photo of the hills"},
            {"photos/B.jpg", "a photo of the sea"}, {"notes.txt", "my own notes"}};
        for (const auto& [path, bytes] : own) {
            // Waiting, a file stands in a place of its folder's under its own name.
            const std::string name = fs::path(path).filename().string();
            const bool standsSomewhere = std::any_of(files.begin(), files.end(),
                [&](const auto& file) { return fs::path(file.first).filename() == name && file.second == bytes; });
            EXPECT_TRUE(done ? files.contains(path) && files.at(path) == bytes : standsSomewhere) << path;
        }
    }

    void ExpectRepaired()
    {
        ExpectNothingLost(true);
        if (m_onFat) {
            EXPECT_EQ(ListedOrder(m_stick), (std::vector<std::string> {"notes.txt", "photos", "Road"}));
            EXPECT_EQ(ListedOrder(m_stick + "/photos"), (std::vector<std::string> {"a.jpg", "B.jpg"}));
        }
        if (m_onFat) {
            EXPECT_EQ(ListedOrder(m_stick + "/Road"),
                (std::vector<std::string> {"01 One.mp3", "02 Two.mp3", "03 " + m_third + ".mp3"}));
        }
        EXPECT_EQ(ReadWholeFile(m_stick + "/Road/01 One.mp3").substr(0, 4), std::string("ID3\x03", 4));
    }

    ProgramRun Repair(const std::vector<std::string>& environment = {}, bool repair = true)
    {
        std::vector<std::string> arguments = {"--headless", "--player", "stick", "--check", m_stick};
        if (repair) {
            arguments.push_back("--repair");
        }
        return ProgramRun::Of(arguments, m_temp / "config", environment);
    }

    // The calls of a whole repair of the stick as the user had it, each by its name; the first run
    // stores the settings, and the count is of a run like those that follow.
    std::map<std::string, long> CountedRepair()
    {
        EXPECT_EQ(Repair().exitStatus, 0);
        Fill();
        const std::string countFile = m_temp / "counts.txt";
        EXPECT_EQ(Repair({"ZOBREL_FAULT_COUNT=" + countFile}).exitStatus, 0);
        return CallCounts(countFile);
    }

    // A repair killed at each step that changes the stick, then run again: nothing is lost, the
    // check names what waits, and the next repair ends as a whole one. The number of cases.
    int KillEachStepAndRepairAgain()
    {
        std::map<std::string, long> counts = CountedRepair();
        ExpectRepaired();
        EXPECT_GT(counts["rename"] + counts["renameat"] + counts["renameat2"], 3);
        int cases = 0;
        for (const char* call : {"rename", "renameat", "renameat2", "unlink", "mkdir", "rmdir"}) {
            for (long position = 1; position <= counts[call]; ++position) {
                const std::string fault = std::string(call) + ":" + std::to_string(position) + ":kill";
                SCOPED_TRACE(fault);
                Fill();
                EXPECT_EQ(Repair({"ZOBREL_FAULT=" + fault}).exitStatus, -1) << "not killed";
                ExpectNothingLost(false);
                const std::map<std::string, std::string> files = FilesBelow(m_stick);
                const bool waits = std::any_of(files.begin(), files.end(), [](const auto& file) {
                    return file.first.starts_with(".zobrel-repair/") && file.first != ".zobrel-repair/journal";
                });
                if (waits) {
                    const ProgramRun check = Repair({}, false);
                    EXPECT_NE(check.out.find(".zobrel-repair: "), std::string::npos) << check.out;
                }
                const ProgramRun next = Repair();
                EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
                ExpectRepaired();
                EXPECT_FALSE(fs::exists(m_stick + "/.zobrel-repair"));
                ++cases;
            }
        }
        return cases;
    }

    const std::string m_third; // the third song's title
    const bool m_onFat;
    TempFolder m_temp;
    std::string m_stick = m_temp.MakeFolder("stick");
    std::unique_ptr<FatMount> m_mount;
    std::map<std::string, std::string> m_songs;
    const media::SongConverter* m_converter = nullptr;
};

// The FAT driver loses what a renamed folder holds: the repair moves files, never folders, and
// every folder keeps what it held, in name order, with the songs' tags rewritten.
TEST_F(RepairTest, FoldersKeepWhatTheyHold)
{
    const RepairOutcome outcome = CStickRepair(m_stick, *PlayerProfile::Named("stick", ""), m_converter).Run();
    EXPECT_TRUE(outcome.failures.empty()) << Lines(outcome.failures);
    EXPECT_TRUE(outcome.left.empty());
    ExpectRepaired();
    EXPECT_FALSE(fs::exists(m_stick + "/.zobrel-repair"));
}

// Names beyond plain letters written onto the stick by another system, which this FAT driver
// cannot make: their songs are neither rewritten nor moved (the driver would lose them), and the
// repair says so instead of reporting success.
TEST_F(RepairTest, NamesTheDeviceRefusesAreNeverLost)
{
    m_mount.reset();
    const std::string image = m_temp / "accented.img";
    ASSERT_TRUE(FatMount::MakeImage(image));
    const std::string song = m_temp / "Three.mp3";
    const std::string copy = "mmd -i '" + image + "' ::/Road && mcopy -i '" + image + "' '" + song
        + "' '::/Road/03 Café.mp3' && mcopy -i '" + image + "' '" + m_temp / "One.mp3" + "' '::/Road/01 Àlbum.mp3'";
    if (std::system(copy.c_str()) != 0) {
        GTEST_SKIP() << "needs mtools";
    }
    m_mount = std::make_unique<FatMount>(image, m_stick, false);
    ASSERT_TRUE(m_mount->Mounted());

    const RepairOutcome outcome = CStickRepair(m_stick, *PlayerProfile::Named("stick", ""), m_converter).Run();
    const std::string failures = Lines(outcome.failures);
    EXPECT_NE(failures.find("Road/03 Café.mp3: its tags could not be written anew (the device refuses its name)"),
        std::string::npos)
        << failures;
    EXPECT_NE(failures.find("the device refuses its name (Operation not permitted); Road was left as it was."),
        std::string::npos)
        << failures;
    EXPECT_EQ(ReadWholeFile(m_stick + "/Road/03 Café.mp3"), m_songs["Three"]);
    EXPECT_EQ(ReadWholeFile(m_stick + "/Road/01 Àlbum.mp3"), m_songs["One"]);
    EXPECT_EQ(ListedOrder(m_stick + "/Road"), (std::vector<std::string> {"03 Café.mp3", "01 Àlbum.mp3"}));
}

// A move that fails fails the repair, naming the song, the reason and where it waits; the next
// repair puts it back first and finishes.
TEST_F(RepairTest, FailedMoveFailsTheRepairAndTheNextOneFinishes)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    const ProgramRun failed = Repair({"ZOBREL_FAULT=rename:9:" + std::to_string(EIO)});
    EXPECT_EQ(failed.exitStatus, 3) << failed.out << failed.err;
    EXPECT_NE(failed.err.find("could not be moved to .zobrel-repair/"), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find(": Input/output error. It stands where it was."), std::string::npos) << failed.err;
    EXPECT_NE(failed.err.find("What was moved waits in .zobrel-repair;"), std::string::npos) << failed.err;
    EXPECT_NE(failed.out.find(".zobrel-repair: "), std::string::npos) << "the check names what waits\n" << failed.out;
    ExpectNothingLost(false);

    const ProgramRun next = Repair();
    EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
    EXPECT_NE(next.out.find("0 findings for the player profile stick after the repair."), std::string::npos)
        << next.out;
    ExpectRepaired();
}

// A repair killed at any step that changes the stick loses nothing: every song stands (maybe
// waiting), the check names what waits, and the next repair puts it back and ends as a whole one.
TEST_F(RepairTest, KilledRepairLosesNothingAndTheNextOneFinishes)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    const int cases = KillEachStepAndRepairAgain();
    RecordProperty("cases", cases);
}

// The same stick in a folder whose file system takes accented names: the repair tries whether the
// device takes a song's name before it moves the song, and a repair killed as it tries never leaves
// an empty file under the song's name that the next one would take for the song.
class RepairOfAccentedNamesTest : public RepairTest
{
protected:
    RepairOfAccentedNamesTest()
        : RepairTest(false)
    { }
};

TEST_F(RepairOfAccentedNamesTest, KilledRepairLosesNothingAndTheNextOneFinishes)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    RecordProperty("cases", KillEachStepAndRepairAgain());
}

// A song away from its place when a repair was killed, and an empty file under its name there (what
// another program, or a probe of an older version, leaves): the next repair takes the waiting
// version, never the empty file.
TEST_F(RepairOfAccentedNamesTest, EmptyFileUnderAWaitingSongsNameIsNotTakenForIt)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    const std::map<std::string, long> counts = CountedRepair();
    int emptied = 0;
    for (long position = 1; position <= counts.at("renameat2"); ++position) {
        SCOPED_TRACE(position);
        Fill();
        ASSERT_EQ(Repair({"ZOBREL_FAULT=renameat2:" + std::to_string(position) + ":kill"}).exitStatus, -1);
        for (const std::string& name :
            std::vector<std::string> {"01 One.mp3", "02 Two.mp3", "03 " + m_third + ".mp3"}) {
            if (!fs::exists(m_stick + "/Road/" + name)) {
                std::ofstream(m_stick + "/Road/" + name, std::ios::binary).flush();
                ++emptied;
            }
        }
        const ProgramRun next = Repair();
        EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
        ExpectRepaired();
    }
    EXPECT_GT(emptied, 0) << "no kill left a song away from its place";
}

// A device that loses what a move gives it (the rewritten song arrives empty at the song's place):
// the repair sees it after the move, stops there, and the song's old version waits whole, never
// removed for a copy that is not there.
TEST_F(RepairOfAccentedNamesTest, MoveThatLosesTheSongStopsTheRepair)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    const long moves = CountedRepair().at("renameat2");
    bool lost = false;
    for (long position = 1; position <= moves && !lost; ++position) {
        Fill();
        // Stopped as the rewritten song moves into its place: its old version waits aside, the
        // place is empty. The device then loses the data of what it moves.
        const auto loseIt = [&] {
            if (fs::exists(m_stick + "/Road/01 One.mp3") || !fs::exists(m_stick + "/.zobrel-repair")) {
                return;
            }
            for (const auto& entry : fs::recursive_directory_iterator(m_stick + "/.zobrel-repair")) {
                if (entry.path().filename() == "01 One.mp3" && entry.is_regular_file()
                    && ReadWholeFile(entry.path().string()).substr(0, 4) == std::string("ID3\x03", 4)) {
                    fs::resize_file(entry.path(), 0);
                    lost = true;
                }
            }
        };
        const ProgramRun run = ProgramRun::Of({"--headless", "--player", "stick", "--check", m_stick, "--repair"},
            m_temp / "config", {"ZOBREL_FAULT=renameat2:" + std::to_string(position) + ":stop"}, loseIt);
        if (lost) {
            EXPECT_EQ(run.exitStatus, 3) << run.out << run.err;
            EXPECT_NE(run.err.find("does not stand there as it was"), std::string::npos) << run.err;
            // The old version waits; the next repair puts it back.
            ExpectNothingLost(false);
        }
    }
    EXPECT_TRUE(lost) << "no move of a rewritten song was seen";
}

// A stick handed over may hold a journal of its own making: a recorded folder that leads through a
// link is never where a waiting file goes, so nothing of the stick lands elsewhere.
TEST(RepairJournal, RecordedFolderThroughALinkIsNotFollowed)
{
    TempFolder temp;
    const std::string stick = temp.MakeFolder("stick");
    const std::string elsewhere = temp.MakeFolder("elsewhere");
    fs::create_directory_symlink(elsewhere, stick + "/away");
    temp.Write("stick/.zobrel-repair/journal", "zobrel-repair\t1\n1\twaiting\taway/\n");
    temp.Write("stick/.zobrel-repair/1/autostart.desktop", "what a stranger wrote");
    const RepairOutcome outcome = CStickRepair(stick, *PlayerProfile::Named("any", ""), nullptr).Run();
    ASSERT_FALSE(outcome.failures.empty());
    EXPECT_NE(outcome.failures.front().find("leads through a link"), std::string::npos) << outcome.failures.front();
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::exists(stick + "/.zobrel-repair/1/autostart.desktop"));

    // Nor a recorded folder above the one repaired.
    temp.Write("stick/.zobrel-repair/journal", "zobrel-repair\t1\n1\twaiting\t../\n");
    const RepairOutcome above = CStickRepair(stick, *PlayerProfile::Named("any", ""), nullptr).Run();
    ASSERT_FALSE(above.failures.empty());
    EXPECT_NE(above.failures.front().find("no record says where it belongs"), std::string::npos);
    EXPECT_TRUE(fs::exists(stick + "/.zobrel-repair/1/autostart.desktop"));

    // Nor is the folder of waiting places itself followed where it is a link.
    fs::rename(stick + "/.zobrel-repair", elsewhere + "/waiting");
    fs::create_directory_symlink(elsewhere + "/waiting", stick + "/.zobrel-repair");
    const RepairOutcome linked = CStickRepair(stick, *PlayerProfile::Named("any", ""), nullptr).Run();
    EXPECT_EQ(
        linked.failures, std::vector<std::string> {".zobrel-repair is a link to somewhere else; nothing was moved."});
    EXPECT_TRUE(fs::exists(elsewhere + "/waiting/1/autostart.desktop"));
}

} // namespace
