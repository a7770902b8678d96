#include <array>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>

#include "app/ZobrelApp.h"
#include "disc/DiscBurner.h"
#include "support/AudioMaker.h"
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

// An image needs room for the copies and for itself: where there is not, the job ends before
// anything is written.
TEST_F(DiscImageTest, NoRoomForTheImageWritesNothing)
{
    const std::string disk = m_temp.MakeFolder("disk");
    const TmpfsMount mount(disk, 1 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs a tmpfs mount (root)";
    }
    m_temp.Write("music/a.mp3", std::string(300000, 'a'));
    m_temp.Write("music/b.mp3", std::string(300000, 'b'));
    TestProfile::StoreRaw("target directory", disk + "/Road");
    const JobOutcome outcome = m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n"));
    EXPECT_EQ(outcome.copied, 0);
    EXPECT_NE(m_window.Logged().find("Not enough room"), std::string::npos) << m_window.Logged();
    EXPECT_TRUE(fs::is_empty(disk));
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
    EXPECT_EQ(order, (std::vector<std::string> {"/1.mp3", "/2.mp3", "/3.mp3", "/4.mp3", "/5.mp3", "/6.mp3", "/7.mp3"}));
}

// A song larger than a disc goes on none: the job ends before anything is written, naming it.
TEST_F(DiscImageTest, SongLargerThanADiscIsRefusedFirst)
{
    m_temp.Write("music/a.mp3", std::string(1000, 'a'));
    m_temp.Write("music/long.mp3", std::string(3 << 20, 'l'));
    TestProfile::StoreRaw("disc", "1M");
    const JobOutcome outcome = m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.mp3\nmusic/long.mp3\n"));
    EXPECT_EQ(outcome.copied, 0);
    EXPECT_NE(m_window.Logged().find("long.mp3 takes 3.1 MB, more than a disc holds (1.0 MB)"), std::string::npos)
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

    EXPECT_NE(CDiscBurner::Burn("/dev/no-such-drive", m_temp / "Road.iso", {}, {}, reason), 0);
    EXPECT_NE(reason.find("there is no drive"), std::string::npos) << reason;
    EXPECT_EQ(ReadWholeFile(disc), burned);
}

// A split playlist burned disc after disc onto a pseudo-drive: the user is asked for the next blank
// disc before the second, and each burn reads back as its image; saying no stops before it.
TEST_F(DiscImageTest, SplitImagesBurnedOneAfterTheOther)
{
    for (const char* name : {"music/a.mp3", "music/b.mp3", "music/c.mp3"}) {
        m_temp.Write(name, std::string(400000, name[6]));
    }
    const std::string disc = m_temp / "disc.bin";
    TestProfile::StoreRaw("disc", "1M");
    TestProfile::StoreRawInt("burn", 1);
    TestProfile::StoreRaw("burn drive", "stdio:" + disc);
    const std::string playlist = m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\nmusic/c.mp3\n");
    ASSERT_EQ(m_app.ProcessPlaylist(playlist).copied, 3) << m_window.Logged();
    EXPECT_EQ(m_questions.yesNoAsked.size(), 1U);
    const std::string second = ReadWholeFile(m_temp / "Road (2 of 2).iso");
    EXPECT_EQ(ReadWholeFile(disc).substr(0, second.size()), second) << m_window.Logged();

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

} // namespace
