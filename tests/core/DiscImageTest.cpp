#include "disc/DiscImage.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <libburn/libburn.h>
#include <memory>
#include <sstream>
#include <unistd.h>

#include "app/ZobrelApp.h"
#include "disc/DiscBurner.h"
#include "disc/DiscJob.h"
#include "disc/DiscSplit.h"
#include "platform/Interruption.h"
#include "support/AudioMaker.h"
#include "support/ProgramRun.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

// What a reader that is not ours prints: xorriso's output for the image, or empty where it is missing.
std::string Xorriso(const std::string& arguments)
{
    const std::string command = "xorriso -abort_on NEVER " + arguments + " 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string output;
    std::array<char, 4096> block {};
    while (pipe && std::fgets(block.data(), static_cast<int>(block.size()), pipe.get()) != nullptr) {
        output += block.data();
    }
    return output;
}

// The image's files, in the order of their data on the disc: "/1 Song.mp3" and so on.
std::vector<std::string> FilesInDataOrder(const std::string& image)
{
    std::istringstream lines(Xorriso("-indev '" + image + "' -find / -type f -exec report_lba --"));
    std::vector<std::pair<long, std::string>> files;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("File data lba:")) {
            continue;
        }
        // File data lba:  0 ,       33 ,      147 ,   300000 , '/1 Song.mp3'
        std::istringstream fields(line.substr(line.find(':') + 1));
        std::string extent, comma, lba;
        fields >> extent >> comma >> lba;
        files.emplace_back(std::stol(lba), line.substr(line.find('\'') + 1, line.rfind('\'') - line.find('\'') - 1));
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> names;
    for (const auto& file : files) {
        names.push_back(file.second);
    }
    return names;
}

// The bytes of a file in the image, as xorriso extracts them.
std::string Extracted(const std::string& image, const std::string& name, const std::string& scratch)
{
    fs::remove(scratch);
    Xorriso("-osirrox on -indev '" + image + "' -extract '" + name + "' '" + scratch + "'");
    return ReadWholeFile(scratch);
}

// What the job left beside the image that is its own: hidden folders, temporaries.
std::vector<std::string> Leftovers(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (const std::string name = entry.path().filename().string(); name.starts_with(".zobrel")) {
            names.push_back(name);
        }
    }
    return names;
}

class DiscImageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::ResetToPlainCopies();
        TestProfile::StoreRawInt("write image", 1);
        TestProfile::StoreRawInt("ignore missing files", 1);
        TestProfile::StoreRawInt("renumber method", 3);
        if (Xorriso("-version").empty()) {
            GTEST_SKIP() << "needs xorriso to read the image back";
        }
    }
    void TearDown() override { TestProfile::Reset(); }

    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

// A converted playlist becomes Road.iso beside where the folder would be: the copies in playlist
// order in the directory records (their running numbers) and in the data on the disc, each copy's
// bytes as the job made them; no folder is left behind.
TEST_F(DiscImageTest, ImageOfAConvertedPlaylistInPlaylistOrder)
{
    TestProfile::StoreRawInt("convert to mp3", 1);
    ASSERT_EQ(MakeSong(m_temp / "music/b.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 1.0, {{"title", "Bee"}}}), "");
    m_temp.Write("music/a.mp3", std::string(70000, 'a'));
    m_temp.Write("music/c.mp3", std::string(50000, 'c'));
    const std::string playlist = m_temp.Write("Road.m3u", "music/c.mp3\nmusic/b.flac\nmusic/a.mp3\n");
    const JobOutcome outcome = m_app.ProcessPlaylist(playlist);
    ASSERT_EQ(outcome.copied, 3) << m_window.Logged();
    EXPECT_EQ(outcome.converted, 1);
    ASSERT_TRUE(fs::exists(m_temp / "Road.iso"));
    EXPECT_FALSE(fs::exists(m_temp / "Road"));
    for (const auto& entry : fs::directory_iterator(m_temp.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".zobrel")) << entry.path();
    }
    EXPECT_EQ(FilesInDataOrder(m_temp / "Road.iso"), (std::vector<std::string> {"/1_c.mp3", "/2_b.mp3", "/3_a.mp3"}));
    // Directory records stand in name order, which the running numbers make playlist order.
    const std::string listing = Xorriso("-indev '" + m_temp / "Road.iso" + "' -ls /");
    EXPECT_LT(listing.find("1_c.mp3"), listing.find("2_b.mp3"));
    EXPECT_LT(listing.find("2_b.mp3"), listing.find("3_a.mp3"));
    Xorriso("-osirrox on -indev '" + m_temp / "Road.iso" + "' -extract /1_c.mp3 '" + m_temp / "back.mp3" + "'");
    EXPECT_EQ(ReadWholeFile(m_temp / "back.mp3"), std::string(50000, 'c'));
    EXPECT_NE(Xorriso("-indev '" + m_temp / "Road.iso" + "' -pvd_info").find("ROAD"), std::string::npos);
}

// An image needs room for itself (not for a folder of copies besides): where the images together
// do not fit, the job ends before anything is written, also where the first image of a split
// would fit alone.
TEST_F(DiscImageTest, NoRoomForTheImagesWritesNothing)
{
    struct Case
    {
        const char* disc;
        size_t songs;
        size_t songBytes;
        size_t room;
        bool fits;
    };
    const Case cases[] = {
        {"", 2, 400000, 1 << 20, true},    // a folder of copies beside the image would not fit
        {"", 2, 600000, 1 << 20, false},   // the image itself does not fit
        {"1M", 3, 450000, 5 << 18, false}, // the first disc's image fits, both do not
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::string(each.disc) + " " + std::to_string(each.songs) + " songs");
        TempFolder temp;
        const std::string disk = temp.MakeFolder("disk");
        const TmpfsMount mount(disk, each.room);
        if (!mount.Mounted()) {
            GTEST_SKIP() << "needs a tmpfs mount (root)";
        }
        std::string lines;
        for (size_t i = 0; i < each.songs; ++i) {
            const std::string name = "music/" + std::to_string(i) + ".mp3";
            temp.Write(name, std::string(each.songBytes, static_cast<char>('a' + i)));
            lines += name + "\n";
        }
        TestProfile::StoreRaw("target directory", disk + "/Road");
        TestProfile::StoreRaw("disc", each.disc);
        m_window.log.clear();
        const JobOutcome outcome = m_app.ProcessPlaylist(temp.Write("Road.m3u", lines));
        if (each.fits) {
            EXPECT_EQ(outcome.copied, static_cast<int>(each.songs)) << m_window.Logged();
            EXPECT_TRUE(fs::exists(disk + "/Road.iso"));
            EXPECT_EQ(Leftovers(disk), std::vector<std::string> {});
            continue;
        }
        EXPECT_EQ(outcome.copied, 0);
        EXPECT_NE(m_window.Logged().find("Not enough room"), std::string::npos) << m_window.Logged();
        EXPECT_TRUE(fs::is_empty(disk));
    }
}

// A playlist larger than a disc is split over as many images as it needs, in playlist order: each
// image as large as the image library makes it, none over the disc's size, every song on exactly
// one disc, in turn.
TEST_F(DiscImageTest, SplitOverDiscsInPlaylistOrder)
{
    std::string lines;
    for (int i = 1; i <= 7; ++i) {
        const std::string name = "music/" + std::to_string(i) + ".mp3";
        m_temp.Write(name, std::string(300000, static_cast<char>('a' + i)));
        lines += name + "\n";
    }
    TestProfile::StoreRaw("disc", "1M");
    const JobOutcome outcome = m_app.ProcessPlaylist(m_temp.Write("Road.m3u", lines));
    ASSERT_EQ(outcome.copied, 7) << m_window.Logged();
    std::vector<std::string> order;
    for (int disc = 1; disc <= 3; ++disc) {
        const std::string image = m_temp / ("Road (" + std::to_string(disc) + " of 3).iso");
        ASSERT_TRUE(fs::exists(image)) << image;
        EXPECT_LE(fs::file_size(image), 1U << 20) << image;
        for (const std::string& file : FilesInDataOrder(image)) {
            order.push_back(file);
        }
    }
    EXPECT_FALSE(fs::exists(m_temp / "Road (4 of 3).iso"));
    EXPECT_FALSE(fs::exists(m_temp / "Road.iso"));
    // Smart renumbering keeps a title of digits alone after the number: "1_1.mp3".
    EXPECT_EQ(order,
        (std::vector<std::string> {
            "/1_1.mp3", "/2_2.mp3", "/3_3.mp3", "/4_4.mp3", "/5_5.mp3", "/6_6.mp3", "/7_7.mp3"}));
}

// A song larger than a disc goes on none: the job ends before anything is written, naming it.
TEST_F(DiscImageTest, SongLargerThanADiscIsRefusedFirst)
{
    m_temp.Write("music/a.mp3", std::string(1000, 'a'));
    m_temp.Write("music/long.mp3", std::string(3 << 20, 'l'));
    TestProfile::StoreRaw("disc", "1M");
    const JobOutcome outcome = m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/long.mp3\n"));
    EXPECT_EQ(outcome.copied, 0);
    EXPECT_NE(m_window.Logged().find("long.mp3 takes 3.0 MiB, more than a disc holds (1.0 MiB)"), std::string::npos)
        << m_window.Logged();
    for (const auto& entry : fs::directory_iterator(m_temp.Path())) {
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "music" || name == "Road.m3u") << name;
    }
}

// An image burned onto libburn's pseudo-drive of a file is verified byte for byte: the "disc" holds
// the image's bytes; a drive that is not there is refused before a byte is written. (A file
// pseudo-drive is always writable, as a rewritable disc is.)
TEST_F(DiscImageTest, BurnToAPseudoDriveIsVerified)
{
    m_temp.Write("music/a.mp3", std::string(200000, 'a'));
    m_temp.Write("music/b.mp3", std::string(100000, 'b'));
    ASSERT_EQ(m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n")).copied, 2)
        << m_window.Logged();
    const std::string disc = m_temp / "disc.bin";
    std::string reason;
    double done = 0;
    ASSERT_EQ(CDiscBurner::Burn(
                  "stdio:" + disc, m_temp / "Road.iso", [&done](double share) { done = share; }, {}, reason),
        0)
        << reason;
    EXPECT_EQ(done, 1);
    const std::string image = ReadWholeFile(m_temp / "Road.iso");
    const std::string burned = ReadWholeFile(disc);
    ASSERT_GE(burned.size(), image.size());
    EXPECT_EQ(burned.substr(0, image.size()), image);
    EXPECT_EQ(FilesInDataOrder(disc), (std::vector<std::string> {"/1_a.mp3", "/2_b.mp3"}));

    // A disc that holds data already is refused, its data kept.
    EXPECT_NE(CDiscBurner::Burn("stdio:" + disc, m_temp / "Road.iso", {}, {}, reason), 0);
    EXPECT_NE(reason.find("not blank"), std::string::npos) << reason;
    EXPECT_NE(CDiscBurner::Burn("/dev/no-such-drive", m_temp / "Road.iso", {}, {}, reason), 0);
    EXPECT_NE(reason.find("there is no drive"), std::string::npos) << reason;
    EXPECT_EQ(ReadWholeFile(disc), burned);

    // A sector that the disc does not give back as it was written fails the burn.
    const std::string damaged = m_temp / "damaged.bin";
    const auto damage = [&damaged](double share) {
        if (share == 1) {
            const int fd = ::open(damaged.c_str(), O_WRONLY);
            ASSERT_GE(fd, 0);
            EXPECT_EQ(::pwrite(fd, "X", 1, 40 * 2048 + 7), 1);
            ::close(fd);
        }
    };
    EXPECT_NE(CDiscBurner::Burn("stdio:" + damaged, m_temp / "Road.iso", damage, {}, reason), 0);
    EXPECT_NE(reason.find("other bytes"), std::string::npos) << reason;
}

// A disc or an image that cannot be read at the read-back after a burn (a read that fails, and every
// read of it after: a scratched disc, a failing drive) is named for what it is, never as a disc
// that reads back other bytes.
TEST_F(DiscImageTest, ReadErrorAtTheReadBackIsNamed)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    m_temp.Write("music/a.mp3", std::string(300000, 'a'));
    const std::string disc = m_temp / "disc.bin";
    const std::vector<std::string> arguments = {"--headless", "--image", "--burn", "--drive", "stdio:" + disc, "--yes",
        "--target", m_temp / "Road", m_temp.Write("Road.m3u", "music/a.mp3\n")};
    ASSERT_EQ(ProgramRun::Of(arguments, m_temp / "config").exitStatus, 0);
    fs::remove(disc);
    ASSERT_EQ(
        ProgramRun::Of(arguments, m_temp / "config", {"ZOBREL_FAULT_COUNT=" + m_temp / "counts.txt"}).exitStatus, 0);
    const long reads = CallCounts(m_temp / "counts.txt").at("read");
    int named = 0;
    // The read-back's reads are the last of the run: the image's and the disc's, block after block.
    for (long position = std::max(1L, reads - 16); position <= reads; ++position) {
        SCOPED_TRACE(position);
        fs::remove(disc);
        const ProgramRun run = ProgramRun::Of(
            arguments, m_temp / "config", {"ZOBREL_FAULT=read:" + std::to_string(position) + ":short"});
        EXPECT_EQ(run.out.find("other bytes"), std::string::npos) << run.out;
        named += run.out.find("the disc could not be read back at byte ") != std::string::npos
                || run.out.find("the image could not be read to compare the disc with it: Input/output error")
                    != std::string::npos
            ? 1
            : 0;
    }
    EXPECT_GT(named, 1) << "no read error at the read-back was named";
}

// Only a blank disc that holds nothing takes an image: an appendable one (a CD-R holding a
// session), a closed one, an empty drive or a rewritable disc that holds data are refused, each
// with why.
TEST(DiscBurnerTest, OnlyABlankDiscIsBurned)
{
    EXPECT_EQ(CDiscBurner::WhyNotBlank(burn::BURN_DISC_BLANK, false), "");
    for (const auto& [status, holdsData] : {std::pair {burn::BURN_DISC_APPENDABLE, false},
             std::pair {burn::BURN_DISC_FULL, false}, std::pair {burn::BURN_DISC_BLANK, true}}) {
        EXPECT_EQ(
            CDiscBurner::WhyNotBlank(status, holdsData), "the disc in the drive is not blank: it holds data already")
            << status;
    }
    EXPECT_EQ(CDiscBurner::WhyNotBlank(burn::BURN_DISC_EMPTY, false), "there is no disc in the drive");
}

// A split playlist burned disc after disc onto a pseudo-drive: the user is asked for the next blank
// disc before the second, and each burn reads back as its image; saying no stops before it.
TEST_F(DiscImageTest, SplitImagesBurnedOneAfterTheOther)
{
    for (const char* name : {"music/a.mp3", "music/b.mp3", "music/c.mp3"}) {
        m_temp.Write(name, std::string(400000, name[6]));
    }
    const std::string disc = m_temp / "disc.bin";
    // The user takes out each disc burned and puts in a blank one.
    struct DiscChanger : CScriptedQuestions
    {
        std::string disc;
        std::vector<std::string> burned;
        int AskYesNo(const std::string& question) override
        {
            burned.push_back(ReadWholeFile(disc));
            fs::remove(disc);
            return CScriptedQuestions::AskYesNo(question);
        }
    } changer;
    changer.disc = disc;
    CZobrelApp app(m_window, changer);
    TestProfile::StoreRaw("disc", "1M");
    TestProfile::StoreRawInt("burn", 1);
    TestProfile::StoreRaw("burn drive", "stdio:" + disc);
    const std::string playlist = m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\nmusic/c.mp3\n");
    ASSERT_EQ(app.ProcessPlaylist(playlist).copied, 3) << m_window.Logged();
    ASSERT_EQ(changer.yesNoAsked.size(), 1U);
    const std::string first = ReadWholeFile(m_temp / "Road (1 of 2).iso");
    const std::string second = ReadWholeFile(m_temp / "Road (2 of 2).iso");
    EXPECT_EQ(changer.burned[0].substr(0, first.size()), first) << m_window.Logged();
    EXPECT_EQ(ReadWholeFile(disc).substr(0, second.size()), second) << m_window.Logged();
    // Each burn is told, and that the disc read back as its image; the report names the images.
    const std::string logged = m_window.Logged();
    EXPECT_NE(logged.find("Burning " + m_temp / "Road (2 of 2).iso"), std::string::npos) << logged;
    EXPECT_NE(logged.find("ShowProgressMessage(84)"), std::string::npos) << logged; // read back as the image
    EXPECT_NE(logged.find("3 songs were copied to " + m_temp / "Road (1 of 2).iso, " + m_temp / "Road (2 of 2).iso"),
        std::string::npos)
        << logged;
    EXPECT_NE(Xorriso("-indev '" + m_temp / "Road (2 of 2).iso" + "' -pvd_info").find("ROAD_2"), std::string::npos);
    fs::remove(disc);

    m_questions.yesNoAnswer = DialogResult::kNo;
    m_window.log.clear();
    m_app.ProcessPlaylist(playlist);
    EXPECT_NE(m_window.Logged().find("Stopped before"), std::string::npos) << m_window.Logged();
    for (const auto& entry : fs::directory_iterator(m_temp.Path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".zobrel-image")) << entry.path();
    }
}

// Burning on a machine without a drive is refused before anything is written.
TEST_F(DiscImageTest, NoDriveIsRefusedFirst)
{
    if (!CDiscBurner::Drives().empty()) {
        GTEST_SKIP() << "this machine has a drive";
    }
    m_temp.Write("music/a.mp3", "a");
    TestProfile::StoreRawInt("burn", 1);
    EXPECT_EQ(m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\n")).copied, 0);
    EXPECT_NE(m_window.Logged().find("FailWithMessage(70)"), std::string::npos) << m_window.Logged();
    EXPECT_FALSE(fs::exists(m_temp / "Road.iso"));
}

// Songs taken as they are go into the image from their own files, in playlist order on the disc
// whatever their names (which stand in name order in the folder's records): a song that is a link
// goes in as the file it leads to. No copy of a song is made on the way.
TEST_F(DiscImageTest, SongsGoInFromTheirOwnFilesInPlaylistOrder)
{
    TestProfile::StoreRawInt("renumber method", 0);
    m_temp.Write("music/zulu.mp3", std::string(30000, 'z'));
    m_temp.Write("music/alpha.mp3", std::string(20000, 'a'));
    m_temp.Write("elsewhere/real.mp3", std::string(40000, 'm'));
    fs::create_symlink(m_temp / "elsewhere/real.mp3", m_temp / "music/mike.mp3");
    const std::string playlist = m_temp.Write("Road.m3u", "music/zulu.mp3\nmusic/mike.mp3\nmusic/alpha.mp3\n");
    const std::string counts = m_temp / "counts";
    const ProgramRun run = ProgramRun::Of({"--headless", "--image", "--no-split", "--renumber", "none", playlist},
        m_temp / "config", {"ZOBREL_FAULT_COUNT=" + counts});
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const std::string image = m_temp / "Road.iso";
    EXPECT_EQ(FilesInDataOrder(image), (std::vector<std::string> {"/zulu.mp3", "/mike.mp3", "/alpha.mp3"}));
    EXPECT_EQ(Extracted(image, "/mike.mp3", m_temp / "back"), std::string(40000, 'm'));
    EXPECT_EQ(Extracted(image, "/alpha.mp3", m_temp / "back"), std::string(20000, 'a'));
    // Beside the image, nothing was made: no folder of copies, no scratch folder left.
    EXPECT_FALSE(fs::exists(m_temp / "Road"));
    EXPECT_EQ(Leftovers(m_temp.Path()), std::vector<std::string> {});
}

// Converted and retagged songs are made once in the scratch folder and go into the image; the
// image holds, under the same names and in the same order, the bytes that the folder job makes.
TEST_F(DiscImageTest, ConvertedAndRetaggedSongsHoldWhatTheFolderJobMakes)
{
    TestProfile::StoreRawInt("convert to mp3", 1);
    TestProfile::StoreRaw("player", "cd");
    ASSERT_EQ(MakeSong(m_temp / "music/b.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 1.0, {{"title", "Bee"}}}), "");
    ASSERT_EQ(MakeSong(m_temp / "music/a.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 1.0, {{"title", "Ay"}}}), "");
    m_temp.Write("music/c.mp3", std::string(50000, 'c'));
    const std::string playlist = m_temp.Write("Road.m3u", "music/c.mp3\nmusic/b.flac\nmusic/a.mp3\n");
    const JobOutcome outcome = m_app.ProcessPlaylist(playlist);
    ASSERT_EQ(outcome.copied, 3) << m_window.Logged();
    EXPECT_EQ(outcome.converted, 1); // the retagged MP3 was not converted
    EXPECT_EQ(Leftovers(m_temp.Path()), std::vector<std::string> {});
    const std::string image = m_temp / "Road.iso";
    const std::vector<std::string> files = FilesInDataOrder(image);
    ASSERT_EQ(files.size(), 3U) << Xorriso("-indev '" + image + "' -ls /");
    // The progress counts what the job makes, the conversions: it ends whole, not waiting on the
    // song taken as it is, which no copy is made of.
    ASSERT_TRUE(m_window.lastProgress);
    EXPECT_EQ(m_window.lastProgress->Share(), 1.0);
    EXPECT_FALSE(m_window.lastProgress->Writing());

    TestProfile::StoreRawInt("write image", 0);
    TestProfile::StoreRaw("target directory", m_temp / "Folder");
    ASSERT_EQ(m_app.ProcessPlaylist(playlist).copied, 3) << m_window.Logged();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_temp / "Folder")) {
        if (entry.path().extension() == ".mp3") {
            names.push_back("/" + entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(files, names);
    for (const std::string& name : names) {
        EXPECT_EQ(Extracted(image, name, m_temp / "back"), ReadWholeFile(m_temp / "Folder" + name)) << name;
    }
    EXPECT_EQ(ReadSong(m_temp / "back").tags["title"], "Ay");
}

// An image of converted songs needs the room of the image and of the conversions made for it in
// the scratch folder beside it, at the most they may take: where the image alone would fit, the job
// still ends before it converts anything.
TEST_F(DiscImageTest, RoomCheckCountsTheConversionsBesideTheImage)
{
    const std::string disk = m_temp.MakeFolder("disk");
    const TmpfsMount mount(disk, 5 << 19);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs a tmpfs mount (root)";
    }
    for (const char* name : {"music/a.flac", "music/b.flac"}) {
        ASSERT_EQ(MakeSong(m_temp / name, {"flac", AV_CODEC_ID_FLAC, 8000, 1, 20.0, {}}), "");
    }
    TestProfile::StoreRawInt("convert to mp3", 1);
    TestProfile::StoreRaw("target directory", disk + "/Road");
    const JobOutcome outcome = m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.flac\nmusic/b.flac\n"));
    EXPECT_EQ(outcome.copied, 0) << m_window.Logged();
    EXPECT_NE(m_window.Logged().find("Not enough room"), std::string::npos) << m_window.Logged();
    EXPECT_TRUE(fs::is_empty(disk));
}

// Room that another program takes between the plan and the writing (the disk fills meanwhile) is
// looked at again for every image of a split together, before the first is written: where both no
// longer fit, none is written, rather than the first alone.
TEST_F(DiscImageTest, RoomTakenBeforeTheWritingWritesNoImage)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    const std::string disk = m_temp.MakeFolder("disk");
    const TmpfsMount mount(disk, 4 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs a tmpfs mount (root)";
    }
    std::string lines;
    for (int i = 0; i < 3; ++i) {
        const std::string name = "music/" + std::to_string(i) + ".mp3";
        m_temp.Write(name, std::string(450000, static_cast<char>('a' + i)));
        lines += name + "\n";
    }
    const std::vector<std::string> arguments = {
        "--headless", "--image", "--disc", "1M", "--yes", "--target", disk + "/Road", m_temp.Write("Road.m3u", lines)};
    ASSERT_EQ(ProgramRun::Of(arguments, m_temp / "config").exitStatus, 0);
    ASSERT_TRUE(fs::exists(disk + "/Road (2 of 2).iso"));
    const uintmax_t first = fs::file_size(disk + "/Road (1 of 2).iso");
    fs::remove(disk + "/Road (1 of 2).iso");
    fs::remove(disk + "/Road (2 of 2).iso");
    ASSERT_EQ(
        ProgramRun::Of(arguments, m_temp / "config", {"ZOBREL_FAULT_COUNT=" + m_temp / "counts.txt"}).exitStatus, 0);
    const long looks = CallCounts(m_temp / "counts.txt").at("statvfs");
    fs::remove(disk + "/Road (1 of 2).iso");
    fs::remove(disk + "/Road (2 of 2).iso");
    // Stopped as the job looks at the room last: another program leaves room for the first image.
    const ProgramRun run = ProgramRun::Of(
        arguments, m_temp / "config", {"ZOBREL_FAULT=statvfs:" + std::to_string(looks) + ":stop"}, [&] {
            std::ofstream(disk + "/other.bin", std::ios::binary)
                << std::string(fs::space(disk).available - first - 64 * 1024, 'x');
        });
    EXPECT_NE(run.exitStatus, 0) << run.out;
    EXPECT_NE(run.out.find("Not enough room"), std::string::npos) << run.out;
    EXPECT_FALSE(fs::exists(disk + "/Road (1 of 2).iso"));
    EXPECT_FALSE(fs::exists(disk + "/Road (2 of 2).iso"));
}

// A job killed while it writes the image leaves no image under its final name; the next run
// clears what it left and writes the image whole.
TEST_F(DiscImageTest, KilledWhileWritingLeavesNoImage)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    std::string lines;
    for (int i = 0; i < 4; ++i) {
        const std::string name = "music/" + std::to_string(i) + ".mp3";
        m_temp.Write(name, std::string(1500000, static_cast<char>('a' + i)));
        lines += name + "\n";
    }
    const std::string playlist = m_temp.Write("Road.m3u", lines);
    for (const char* fault : {"write:2:kill", "fsync:1:kill", "rename:1:kill"}) {
        SCOPED_TRACE(fault);
        const std::vector<std::string> arguments
            = {"--headless", "--image", "--no-split", "--renumber", "none", playlist};
        const ProgramRun killed = ProgramRun::Of(arguments, m_temp / "config", {std::string("ZOBREL_FAULT=") + fault});
        EXPECT_EQ(killed.exitStatus, -1) << "not killed: " << killed.err;
        EXPECT_FALSE(fs::exists(m_temp / "Road.iso"));
        const ProgramRun next = ProgramRun::Of(arguments, m_temp / "config");
        ASSERT_EQ(next.exitStatus, 0) << next.err;
        EXPECT_EQ(Leftovers(m_temp.Path()), std::vector<std::string> {});
        EXPECT_EQ(Extracted(m_temp / "Road.iso", "/3.mp3", m_temp / "back"), std::string(1500000, 'd'));
        fs::remove(m_temp / "Road.iso");
    }
}

// A song that is gone by its turn fails alone, as in the folder job: the image holds the others.
TEST_F(DiscImageTest, SongGoneByItsTurnFailsAlone)
{
    struct RemovingWindow : CRecordingWindow
    {
        std::string song;
        void AppendMessage(int n) override
        {
            CRecordingWindow::AppendMessage(n);
            if (n == 13) { // "Copying files... ": the song goes meanwhile
                fs::remove(song);
            }
        }
    } window;
    window.song = m_temp / "music/b.mp3";
    CZobrelApp app(window, m_questions);
    m_temp.Write("music/a.mp3", std::string(10000, 'a'));
    m_temp.Write("music/b.mp3", std::string(10000, 'b'));
    m_temp.Write("music/c.mp3", std::string(10000, 'c'));
    const JobOutcome outcome = app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\nmusic/c.mp3\n"));
    EXPECT_EQ(outcome.copied, 2) << window.Logged();
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_NE(window.Logged().find("NoteCopyFailure(" + m_temp / "music/b.mp3"), std::string::npos) << window.Logged();
    EXPECT_EQ(FilesInDataOrder(m_temp / "Road.iso"), (std::vector<std::string> {"/1_a.mp3", "/3_c.mp3"}));
}

// Stop while the songs have their turns, or while the image is written, ends the job between
// files, with no image, no temporary and no scratch folder left, and says so.
TEST_F(DiscImageTest, StopLeavesNothing)
{
    struct StoppingWindow : CRecordingWindow
    {
        std::string when;
        void AppendText(const std::string& s) override
        {
            CRecordingWindow::AppendText(s);
            if (s.starts_with(when)) {
                platform::Interruption::Request(); // the user presses Stop
            }
        }
        void AppendMessage(int n) override
        {
            CRecordingWindow::AppendMessage(n);
            if (n == 13 && when == "Copying files... ") {
                platform::Interruption::Request();
            }
        }
    };
    for (int i = 0; i < 3; ++i) {
        m_temp.Write("music/" + std::to_string(i) + ".mp3", std::string(100000, static_cast<char>('a' + i)));
    }
    const std::string playlist = m_temp.Write("Road.m3u", "music/0.mp3\nmusic/1.mp3\nmusic/2.mp3\n");
    for (const char* when : {"Copying files... ", "Writing the disc image"}) {
        SCOPED_TRACE(when);
        StoppingWindow window;
        window.when = when;
        CZobrelApp app(window, m_questions);
        const JobOutcome outcome = app.ProcessPlaylist(playlist);
        platform::Interruption::Clear();
        EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
        EXPECT_NE(window.Logged().find(
                      "Stopped by an interruption while the disc image " + m_temp / "Road.iso" + " was written."),
            std::string::npos)
            << window.Logged();
        EXPECT_FALSE(fs::exists(m_temp / "Road.iso"));
        EXPECT_EQ(Leftovers(m_temp.Path()), std::vector<std::string> {});
    }
}

// With copies read back, each image is read back from the disk and each song's data compared with
// the song: an image whose data the disk gives back otherwise fails the job, naming the song.
TEST_F(DiscImageTest, ImageReadBackAndCompared)
{
    struct DamagingWindow : CRecordingWindow
    {
        std::string image;
        bool damage = false;
        void AppendMessage(int n) override
        {
            CRecordingWindow::AppendMessage(n);
            if (n == 36 && damage) { // "Verifying copies... ": the disk spoils a byte of the last song
                const int fd = ::open(image.c_str(), O_WRONLY);
                ASSERT_GE(fd, 0);
                EXPECT_EQ(::pwrite(fd, "X", 1, static_cast<off_t>(fs::file_size(image) - 2048 - 10)), 1);
                ::close(fd);
            }
        }
    } window;
    window.image = m_temp / "Road.iso";
    CZobrelApp app(window, m_questions);
    TestProfile::StoreRawInt("verify copies", 1);
    m_temp.Write("music/a.mp3", std::string(100000, 'a'));
    m_temp.Write("music/b.mp3", std::string(90000, 'b'));
    const std::string playlist = m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n");
    ASSERT_EQ(app.ProcessPlaylist(playlist).end, JobOutcome::End::kFinished) << window.Logged();
    EXPECT_NE(window.Logged().find("AppendMessage(36)"), std::string::npos) << window.Logged();

    window.damage = true;
    window.log.clear();
    EXPECT_EQ(app.ProcessPlaylist(playlist).end, JobOutcome::End::kStopped);
    EXPECT_NE(window.Logged().find("not what was written"), std::string::npos) << window.Logged();
    EXPECT_NE(window.Logged().find(m_temp / "music/b.mp3"), std::string::npos) << window.Logged();
}

// A song that cannot be read while the image is written fails the image, naming the song; nothing
// of the image is left, and the songs stand as they were.
TEST_F(DiscImageTest, ReadErrorWhileWritingNamesTheSong)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    m_temp.Write("music/a.mp3", std::string(100000, 'a'));
    m_temp.Write("music/b.mp3", std::string(100000, 'b'));
    const std::string playlist = m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n");
    const ProgramRun run = ProgramRun::Of({"--headless", "--image", "--no-split", playlist}, m_temp / "config",
        {"ZOBREL_FAULT=copy_file_range:2:" + std::to_string(EIO)});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.out.find("Can't write the disc image " + m_temp / "Road.iso: " + m_temp / "music/b.mp3"
                  + ": Input/output error. Nothing of it was left."),
        std::string::npos)
        << run.out;
    EXPECT_FALSE(fs::exists(m_temp / "Road.iso"));
    EXPECT_EQ(Leftovers(m_temp.Path()), std::vector<std::string> {});
    EXPECT_EQ(ReadWholeFile(m_temp / "music/b.mp3"), std::string(100000, 'b'));
}

// About 2 GB of songs (sparse files: the plan reads no byte) over CDs: three discs, each within a
// CD's 360,000 sectors by the image library's own count, each as full as the next song lets it be;
// the running sum never promises a disc smaller than the library makes it.
TEST(DiscSplitTest, TwoGigabytesOverCds)
{
    TempFolder temp;
    std::vector<DiscFile> files;
    for (int i = 0; i < 400; ++i) {
        const std::string name
            = (i < 200 ? "A/" : "B/") + std::to_string(i + 1) + " Song number " + std::to_string(i) + ".mp3";
        const std::string path = temp / ("song" + std::to_string(i));
        const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 5000000 + i * 1000), 0);
        ::close(fd);
        files.push_back({name, path, 5000000ULL + i * 1000});
    }
    constexpr unsigned long long kCd = 360000ULL * 2048;
    struct Listener : CDiscJob::Listener
    {
        void WritingImage(const std::string&, unsigned long long) override { }
        void ImageProgress(unsigned long long, unsigned long long) override { }
        void ImageWritten(const std::string&) override { }
        void VerifyingImage(const std::string&) override { }
        void ImageVerified(const std::string&) override { }
        bool NextDisc(const std::string&, const std::string&) override { return false; }
        void Burning(const std::string&, const std::string&) override { }
        void BurnProgress(double) override { }
        void Burned(const std::string&, bool) override { }
    } listener;
    const CDiscJob job({temp / "Road.iso", "Road", 2, kCd, false, false, {}}, listener);
    CDiscJob::Failure failure;
    const std::vector<DiscPart> discs = job.Split(files, failure);
    ASSERT_EQ(discs.size(), 3U) << failure.reason;
    const std::vector<DiscPart> planned = job.Plan(files);
    const auto exactSize = [&](size_t first, size_t last) {
        CDiscImage image("ROAD", 2);
        std::string reason;
        for (size_t i = first; i < last; ++i) {
            EXPECT_EQ(image.Add(files[i].name, files[i].path, i - first, reason), 0) << reason;
        }
        return image.Size(reason);
    };
    EXPECT_EQ(discs.front().first, 0U);
    EXPECT_EQ(discs.back().last, files.size());
    for (size_t d = 0; d < discs.size(); ++d) {
        SCOPED_TRACE("disc " + std::to_string(d + 1));
        EXPECT_TRUE(discs[d].exact);
        EXPECT_EQ(discs[d].bytes, exactSize(discs[d].first, discs[d].last));
        EXPECT_LE(discs[d].bytes, kCd);
        EXPECT_GE(planned[d].bytes, discs[d].bytes);
        EXPECT_EQ(planned[d].last, discs[d].last); // the sum was not short: no song moved on
        if (d + 1 < discs.size()) {
            EXPECT_EQ(discs[d + 1].first, discs[d].last);
            EXPECT_GT(exactSize(discs[d].first, discs[d].last + 1), kCd) << "the next song would have fit";
        }
    }
}

// Where the image library counts a disc larger than the running sum did, its last file moves on
// to the next disc, and the discs are confirmed again from there; a file alone too large is named.
TEST(DiscSplitTest, LastFileMovesOnWhereTheSumWasShort)
{
    std::vector<DiscFile> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back({std::to_string(i) + ".mp3", "song", 100000});
    }
    const CDiscSplit split(400000, 2);
    const std::vector<DiscPart> planned = split.Estimate(files);
    ASSERT_EQ(planned.size(), 2U);
    // A library that counts 20 sectors more than the sum for every disc.
    std::vector<std::pair<size_t, size_t>> asked;
    const auto larger = [&](size_t first, size_t last, std::string&) -> std::optional<unsigned long long> {
        asked.emplace_back(first, last);
        return split.Sum(files, first, last) + 20 * 2048;
    };
    std::optional<size_t> tooLarge;
    std::string reason;
    const std::vector<DiscPart> discs = split.Confirm(files, larger, tooLarge, reason);
    ASSERT_EQ(discs.size(), 3U);
    EXPECT_EQ(discs[0].last, planned[0].last - 1);
    EXPECT_EQ(discs[1].first, discs[0].last);
    EXPECT_EQ(discs.back().last, files.size());
    for (const DiscPart& disc : discs) {
        EXPECT_LE(disc.bytes, 400000U);
        EXPECT_TRUE(disc.exact);
    }
    EXPECT_EQ(asked.front(), std::make_pair(size_t {0}, planned[0].last));

    const auto huge = [](size_t, size_t, std::string&) -> std::optional<unsigned long long> { return 500000; };
    EXPECT_TRUE(split.Confirm(files, huge, tooLarge, reason).empty());
    EXPECT_EQ(tooLarge, 0U);
}

} // namespace
