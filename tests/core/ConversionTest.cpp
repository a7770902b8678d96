#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/MessageCatalogue.h"
#include "app/ZobrelApp.h"
#include "output/ConversionQueue.h"
#include "platform/Interruption.h"
#include "support/AudioMaker.h"
#include "support/FatMount.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

// Jobs that convert: a playlist of every kind of song, made with the FFmpeg libraries, copied into
// one folder with conversion on.
class ConversionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::ResetToPlainCopies();
        TestProfile::StoreRawInt("convert to mp3", 1);
        TestProfile::StoreRawInt("ignore missing files", 1);
        const std::map<std::string, std::string> tags = {{"title", "First"}, {"artist", "Band"}, {"track", "1"}};
        const std::vector<std::pair<std::string, SongSpec>> songs = {
            {"a.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 2.0, tags, 900, 900}},
            {"b.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 1.0, {{"title", "Second"}}}},
            {"c.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 3.0, {}}},
            {"d.ogg", {"ogg", AV_CODEC_ID_VORBIS, 96000, 2, 1.0, {}}},
            {"e.m4a", {"mp4", AV_CODEC_ID_AAC, 44100, 2, 1.0, {}}},
            {"f.wav", {"wav", AV_CODEC_ID_PCM_S16LE, 48000, 6, 1.0, {}}},
        };
        for (const auto& [name, spec] : songs) {
            ASSERT_EQ(MakeSong(m_temp / ("music/" + name), spec), "") << name;
        }
        // A song whose frames were damaged after its first third: the decoder gives up on it.
        std::string broken = ReadWholeFile(m_temp / "music/c.flac");
        for (size_t i = broken.size() / 3; i < broken.size(); ++i) {
            broken[i] = static_cast<char>((i * 7919) & 0xff);
        }
        m_temp.Write("music/c.flac", broken);
        m_temp.Write("music/notes.txt", "not a song\n");
    }
    void TearDown() override { TestProfile::Reset(); }

    JobOutcome Job(const std::string& target)
    {
        TestProfile::StoreRaw("target directory", target);
        m_window.log.clear();
        return m_app.ProcessPlaylist(m_temp.Write("Road.m3u",
            "music/a.flac\nmusic/b.mp3\nmusic/c.flac\nmusic/notes.txt\nmusic/d.ogg\nmusic/e.m4a\nmusic/f.wav\n"));
    }

    // Every song but the broken one has a copy, named with ".mp3", in playlist order; the MP3 song
    // is copied byte for byte, the others decode as long as their songs; nothing else stands.
    void ChecksTheCopies(const std::string& target)
    {
        const JobOutcome outcome = Job(target);
        EXPECT_EQ(outcome.end, JobOutcome::End::kFinished) << m_window.Logged();
        EXPECT_EQ(outcome.copied, 5);
        EXPECT_EQ(outcome.converted, 4);
        EXPECT_EQ(outcome.failed, 1);
        EXPECT_EQ(TreeOf(target), (std::vector<std::string> {"a.mp3", "b.mp3", "d.mp3", "e.mp3", "f.mp3"}));
        EXPECT_EQ(ReadWholeFile(target + "/b.mp3"), ReadWholeFile(m_temp / "music/b.mp3"));
        for (const auto& [name, seconds] : {std::pair {"a.mp3", 2.0}, {"d.mp3", 1.0}, {"e.mp3", 1.0}, {"f.mp3", 1.0}}) {
            const ReadBackSong mp3 = ReadSong(target + "/" + name);
            EXPECT_EQ(mp3.codec, AV_CODEC_ID_MP3) << name;
            EXPECT_NEAR(mp3.decodedSeconds, seconds, 0.030) << name;
            EXPECT_LE(mp3.rate, 48000) << name;
            EXPECT_LE(mp3.channels, 2) << name;
        }
        const ReadBackSong first = ReadSong(target + "/a.mp3");
        EXPECT_EQ(first.tags.at("title"), "First");
        EXPECT_EQ(first.coverWidth, 500);
        // The broken song fails alone, with the decoder's reason.
        const std::string log = m_window.Logged();
        EXPECT_NE(log.find("NoteCopyFailure(" + m_temp / "music/c.flac: It could not be converted to MP3: decoding"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find("1 file was left out: it holds no audio."), std::string::npos);
        EXPECT_NE(log.find("NoteLeftOut(" + m_temp / "music/notes.txt)"), std::string::npos);
        EXPECT_FALSE(fs::exists(target + "/" + std::string(CConversionQueue::kFolderName)));
    }

    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

TEST_F(ConversionTest, ConvertsEveryKindOfSongAndCopiesMp3AsItIs)
{
    ChecksTheCopies(m_temp / "out");
}

// On FAT, the conversions that run ahead are named in their turn: the folder's entries stand in
// playlist order, which is the order players play them in.
TEST_F(ConversionTest, OnAFatStickTheCopiesStandInPlaylistOrder)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    ChecksTheCopies(stick + "/out");
    std::vector<std::string> order;
    for (const auto& entry : fs::directory_iterator(stick + "/out")) {
        if (!entry.path().filename().string().starts_with('.')) {
            order.push_back(entry.path().filename().string());
        }
    }
    EXPECT_EQ(order, (std::vector<std::string> {"a.mp3", "b.mp3", "d.mp3", "e.mp3", "f.mp3"}));
}

// On a stick whose driver refuses accents, a song a day old is converted under its name in plain
// letters (the driver loses a file that it refuses to rename, so the name is asked about first),
// and an update keeps that MP3.
TEST_F(ConversionTest, AccentedSongConvertedOntoAFatStickAndKept)
{
    const std::string stick = m_temp.MakeFolder("stick");
    const FatMount mount(m_temp / "fat.img", stick);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
    }
    fs::copy_file(m_temp / "music/a.flac", m_temp / "music/Été.flac");
    const fs::file_time_type dayOld = fs::last_write_time(m_temp / "music/a.flac") - std::chrono::hours(24);
    fs::last_write_time(m_temp / "music/Été.flac", dayOld);
    TestProfile::StoreRaw("target directory", stick + "/out");
    TestProfile::StoreRawInt("update target", 1);
    const std::string playlist = m_temp.Write("Été.m3u", "music/Été.flac\nmusic/b.mp3\n");
    const JobOutcome first = m_app.ProcessPlaylist(playlist);
    EXPECT_EQ(first.converted, 1) << m_window.Logged();
    EXPECT_EQ(first.renamed, 1);
    EXPECT_EQ(ReadSong(stick + "/out/Ete.mp3").codec, AV_CODEC_ID_MP3);
    const JobOutcome update = m_app.ProcessPlaylist(playlist);
    EXPECT_EQ(update.copied, 0) << m_window.Logged();
    EXPECT_EQ(update.kept, 2);
}

// An update keeps a converted copy while its song and the conversion's settings are unchanged;
// another bitrate converts again, and leaves the MP3 song's copy as it is.
TEST_F(ConversionTest, UpdateKeepsConversionsMadeAlike)
{
    const std::string target = m_temp / "out";
    TestProfile::StoreRawInt("update target", 1);
    ASSERT_EQ(Job(target).converted, 4);
    const JobOutcome same = Job(target);
    EXPECT_EQ(same.copied, 0);
    EXPECT_EQ(same.kept, 5);
    EXPECT_EQ(same.failed, 1); // the broken song is tried again

    TestProfile::StoreRawInt("mp3 bitrate", 128);
    const JobOutcome other = Job(target);
    EXPECT_EQ(other.converted, 4);
    EXPECT_EQ(other.kept, 1);
    EXPECT_EQ(ReadSong(target + "/a.mp3").bitRate, 128000);
}

// The room check counts what a song's MP3 will take (VBR at its highest average, 224 kbps, and
// its tags with a cover), before anything is written: 60 s need 1.8 MB and are refused on a stick
// of 1 MiB, where 25 s, which the largest bitrate would not let in, are converted.
TEST_F(ConversionTest, RoomCheckCountsWhatTheMp3WillTake)
{
    const std::string small = m_temp.MakeFolder("small");
    const TmpfsMount mount(small, 1024 * 1024);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    ASSERT_EQ(MakeSong(m_temp / "music/long.flac", {"flac", AV_CODEC_ID_FLAC, 8000, 1, 60.0, {}}), "");
    ASSERT_EQ(MakeSong(m_temp / "music/short.flac", {"flac", AV_CODEC_ID_FLAC, 8000, 1, 25.0, {}}), "");
    TestProfile::StoreRaw("target directory", small + "/out");
    const JobOutcome refused = m_app.ProcessPlaylist(m_temp.Write("Long.m3u", "music/long.flac\n"));
    EXPECT_EQ(refused.end, JobOutcome::End::kStopped);
    EXPECT_TRUE(m_window.log.back().starts_with(
        "FailWithText(Not enough room in " + small + "/out/: the songs need 1.8 MB, but only 1.0 MB is free."))
        << m_window.log.back();
    EXPECT_FALSE(fs::exists(small + "/out"));
    const JobOutcome converted = m_app.ProcessPlaylist(m_temp.Write("Short.m3u", "music/short.flac\n"));
    EXPECT_EQ(converted.converted, 1) << m_window.Logged();
}

// Songs cut short, as a download or a copy that stopped leaves them: an MP3 of its first 5000 bytes
// is copied as it plays, with its tags written for a player and with its level evened out, and a
// FLAC or WAV cut short fails as damaged (in the decoder's words), never as a failing disk.
TEST_F(ConversionTest, SongsCutShortAreDamagedNotUnreadable)
{
    ASSERT_EQ(MakeSong(m_temp / "music/long.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 3.0, {{"title", "Long"}}}), "");
    ASSERT_EQ(MakeSong(m_temp / "music/long.wav", {"wav", AV_CODEC_ID_PCM_S16LE, 44100, 2, 3.0, {}}), "");
    m_temp.Write("music/cut.mp3", ReadWholeFile(m_temp / "music/long.mp3").substr(0, 5000));
    m_temp.Write("music/cut.flac", ReadWholeFile(m_temp / "music/a.flac").substr(0, 60000));
    m_temp.Write("music/cut.wav", ReadWholeFile(m_temp / "music/long.wav").substr(0, 100000));
    const std::string playlist = m_temp.Write("Cut.m3u", "music/cut.mp3\nmusic/cut.flac\nmusic/cut.wav\n");
    for (const auto& [setting, value] : {std::pair {"player", "stick"}, std::pair {"loudness", "2"}}) {
        SCOPED_TRACE(setting);
        TestProfile::ResetToPlainCopies();
        TestProfile::StoreRawInt("convert to mp3", 1);
        TestProfile::StoreRaw(setting, value);
        TestProfile::StoreRaw("target directory", m_temp / "out");
        m_window.log.clear();
        const JobOutcome outcome = m_app.ProcessPlaylist(playlist);
        const std::string log = m_window.Logged();
        EXPECT_EQ(outcome.copied, 1) << log;
        EXPECT_GT(ReadSong(m_temp / "out/cut.mp3").decodedSeconds, 0.1) << log;
        // The FLAC ends within its cover; the WAV within a sample, which its decoder names.
        EXPECT_NE(log.find("NoteCopyFailure("
                      + m_temp
                          / "music/cut.flac: It could not be converted to MP3: "
                            "damaged: it ends early)"),
            std::string::npos)
            << log;
        EXPECT_NE(log.find("NoteCopyFailure(" + m_temp / "music/cut.wav: It could not be converted to MP3: "),
            std::string::npos)
            << log;
        EXPECT_EQ(log.find("Input/output error"), std::string::npos) << log;
    }
}

// A file that claims audio by its name or its first bytes but that no decoder reads (an empty
// ".flac", a damaged FLAC under any name) is a song that fails with the decoder's reason, not a
// file left out; only a file that plainly holds something else is left out.
TEST_F(ConversionTest, UndecodableAudioFailsAndOnlyOtherFilesAreLeftOut)
{
    m_temp.Write("music/empty.flac", "");
    std::string damaged = "fLaC";
    damaged.append(4000, '\x5a');
    m_temp.Write("music/damaged.bin", damaged);
    TestProfile::StoreRaw("target directory", m_temp / "out");
    const JobOutcome outcome = m_app.ProcessPlaylist(
        m_temp.Write("Road.m3u", "music/a.flac\nmusic/empty.flac\nmusic/damaged.bin\nmusic/notes.txt\n"));
    const std::string log = m_window.Logged();
    EXPECT_EQ(outcome.converted, 1) << log;
    EXPECT_EQ(outcome.failed, 2) << log;
    EXPECT_NE(log.find("NoteCopyFailure(" + m_temp / "music/empty.flac: It could not be converted to MP3: "),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("NoteCopyFailure(" + m_temp / "music/damaged.bin: It could not be converted to MP3: "),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("NoteLeftOut(" + m_temp / "music/notes.txt)"), std::string::npos) << log;
    EXPECT_EQ(TreeOf(m_temp / "out"), std::vector<std::string> {"a.mp3"});
}

// Every song is judged by its content, whatever its name: FLAC data named ".mp3" is converted, MP3
// data named ".flac" or without an extension is copied byte for byte under a name ending in
// ".mp3", and an empty ".mp3" is no song: it fails.
TEST_F(ConversionTest, ContentDecidesWhateverTheName)
{
    fs::copy_file(m_temp / "music/a.flac", m_temp / "music/x.mp3");
    fs::copy_file(m_temp / "music/b.mp3", m_temp / "music/y.flac");
    fs::copy_file(m_temp / "music/b.mp3", m_temp / "music/z");
    m_temp.Write("music/e.mp3", "");
    TestProfile::StoreRaw("target directory", m_temp / "out");
    const JobOutcome outcome
        = m_app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/x.mp3\nmusic/y.flac\nmusic/z\nmusic/e.mp3\n"));
    const std::string log = m_window.Logged();
    EXPECT_EQ(outcome.converted, 1) << log;
    EXPECT_EQ(outcome.copied, 3) << log;
    EXPECT_EQ(outcome.failed, 1) << log;
    EXPECT_EQ(TreeOf(m_temp / "out"), (std::vector<std::string> {"x.mp3", "y.mp3", "z.mp3"}));
    EXPECT_EQ(ReadSong(m_temp / "out/x.mp3").codec, AV_CODEC_ID_MP3);
    EXPECT_FALSE(ReadWholeFile(m_temp / "out/x.mp3").starts_with("fLaC"));
    EXPECT_EQ(ReadWholeFile(m_temp / "out/y.mp3"), ReadWholeFile(m_temp / "music/b.mp3"));
    EXPECT_EQ(ReadWholeFile(m_temp / "out/z.mp3"), ReadWholeFile(m_temp / "music/b.mp3"));
    EXPECT_NE(log.find("NoteCopyFailure(" + m_temp / "music/e.mp3: "), std::string::npos) << log;
}

// A window that asks the job to stop when the second song's turn comes, as Ctrl+C does.
class StoppingWindow : public CRecordingWindow
{
public:
    void ShowProgress(const std::string& s) override
    {
        CRecordingWindow::ShowProgress(s);
        if (++m_turns == 2) {
            platform::Interruption::Request();
        }
    }

private:
    int m_turns = 0;
};

// Stopped while songs convert on every core: the conversions end, no partial or waiting file
// stays, and the copies that stand are whole.
TEST_F(ConversionTest, StopLeavesNoPartialFile)
{
    StoppingWindow window;
    CZobrelApp app(window, m_questions);
    const std::string target = m_temp / "out";
    TestProfile::StoreRaw("target directory", target);
    const JobOutcome outcome
        = app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.flac\nmusic/d.ogg\nmusic/e.m4a\nmusic/f.wav\n"));
    platform::Interruption::Clear();
    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_NE(window.Logged().find("Stopped by an interruption."), std::string::npos);
    // The copies before the stop stand whole; the song whose turn had come stands whole too if its
    // conversion had ended, or not at all; none after it.
    const std::vector<std::string> standing = TreeOf(target);
    ASSERT_FALSE(standing.empty());
    EXPECT_EQ(standing.front(), "a.mp3");
    EXPECT_LE(standing.size(), 2U);
    EXPECT_NEAR(ReadSong(target + "/a.mp3").decodedSeconds, 2.0, 0.030);
    if (standing.size() == 2) {
        EXPECT_EQ(standing[1], "d.mp3");
        EXPECT_NEAR(ReadSong(target + "/d.mp3").decodedSeconds, 1.0, 0.030);
    }
}

// A song whose subfolder cannot be made fails in its turn; its conversion, made ahead, goes with it
// and does not become the copy of the next song converted.
TEST_F(ConversionTest, SongWhoseFolderFailsTakesItsConversionAlong)
{
    TestProfile::StoreRawInt("split into subdirs", 1);
    const std::string target = m_temp / "out";
    TestProfile::StoreRaw("target directory", target);
    // Another program puts a file where the first subfolder is to be made, as the copying begins.
    std::string atCopying = "#";
    atCopying += std::to_string(MessageCatalogue::kCopying);
    CChangingWindow window(atCopying, [&] { std::ofstream(target + "/01") << "not a folder"; });
    CZobrelApp app(window, m_questions);
    const JobOutcome outcome
        = app.ProcessPlaylist(m_temp.Write("Road.m3u", "music/a.flac\nmusic/d.ogg\nmusic/e.m4a\n"));

    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(TreeOf(target), (std::vector<std::string> {"01", "02/d.mp3", "03/e.mp3"}));
    EXPECT_NEAR(ReadSong(target + "/02/d.mp3").decodedSeconds, 1.0, 0.030);
    EXPECT_NEAR(ReadSong(target + "/03/e.mp3").decodedSeconds, 1.0, 0.030);
    EXPECT_NE(window.Logged().find("NoteCopyFailure(" + m_temp / "music/a.flac: "), std::string::npos)
        << window.Logged();
}

} // namespace
