#include <cmath>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/ZobrelApp.h"
#include "media/ConverterModule.h"
#include "output/ConversionQueue.h"
#include "platform/Interruption.h"
#include "support/AudioMaker.h"
#include "support/OtherPrograms.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"

namespace fs = std::filesystem;

namespace {

using OtherPrograms::Have;
using OtherPrograms::Output;
using OtherPrograms::Quoted;

// A song made by the ffmpeg program from one of its sources: noise or tones at a set level.
void MakeWithFfmpeg(const std::string& path, const std::string& source, const std::string& encoding)
{
    Output("ffmpeg -nostdin -loglevel error -y -f lavfi -i " + Quoted(source) + " " + encoding + " " + Quoted(path));
    ASSERT_TRUE(fs::exists(path)) << source;
}

// A file's loudness and true peak as FFmpeg's own meter (the ebur128 filter) reads them.
struct Meter
{
    double lufs = 0;
    double truePeakDb = 0;
};

Meter Measured(const std::string& path)
{
    const std::string text = Output("ffmpeg -nostdin -nostats -hide_banner -i " + Quoted(path)
        + " -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary/,$p'");
    Meter meter;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "I:") {
            words >> meter.lufs;
        } else if (key == "Peak:") {
            words >> meter.truePeakDb;
        }
    }
    return meter;
}

// Each file's track gain and peak, and the album's, as loudgain computes them ("Album" the last).
std::map<std::string, std::pair<std::string, std::string>> LoudgainValues(const std::vector<std::string>& files)
{
    std::string command = "loudgain -q -a -s s -O";
    for (const std::string& file : files) {
        command += ' ';
        command += Quoted(file);
    }
    std::map<std::string, std::pair<std::string, std::string>> values;
    std::istringstream lines(Output(command + " 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');) {
            fields.push_back(cell);
        }
        if (fields.size() >= 9 && fields[0] != "File") {
            values[fields[0] == "Album" ? "Album" : fs::path(fields[0]).filename().string()] = {fields[8], fields[3]};
        }
    }
    return values;
}

// The MPEG-1 layer III frames of an MP3, from its first frame on: each frame's bytes.
std::vector<std::string> Frames(const std::string& bytes)
{
    static constexpr int kKbps[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    size_t at = 0;
    if (bytes.starts_with("ID3")) {
        const auto b = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(bytes[i])); };
        at = 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
    }
    std::vector<std::string> frames;
    while (at + 4 <= bytes.size()) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        if (h[0] != 0xFF || (h[1] & 0xFE) != 0xFA) {
            break;
        }
        const size_t length = 144000 * kKbps[h[2] >> 4] / kRates[(h[2] >> 2) & 3] + ((h[2] >> 1) & 1);
        if (length == 0 || at + length > bytes.size()) {
            break;
        }
        frames.push_back(bytes.substr(at, length));
        at += length;
    }
    return frames;
}

// A frame with its four global gain fields (stereo, no CRC) set to zero, and the gain of its first.
std::pair<std::string, int> WithoutGains(std::string frame)
{
    int first = -1;
    for (size_t granule = 0; granule < 4; ++granule) {
        const size_t bit = 32 + 20 + granule * 59 + 21;
        int gain = 0;
        for (size_t i = 0; i < 8; ++i) {
            const size_t b = bit + i;
            auto& byte = reinterpret_cast<unsigned char&>(frame[b / 8]);
            gain = gain << 1 | ((byte >> (7 - b % 8)) & 1);
            byte = static_cast<unsigned char>(byte & ~(1U << (7 - b % 8)));
        }
        first = first < 0 ? gain : first;
    }
    return {frame, first};
}

// Songs at levels that a playlist of several decades mixes, made once by the ffmpeg program; each
// job copies them with the loudness set as a test asks.
class LoudnessTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!Have("ffmpeg")) {
            return;
        }
        s_songs = std::make_unique<TempFolder>();
        const std::string music = *s_songs / "music";
        fs::create_directories(music);
        const std::string mp3 = "-ac 2 -ar 44100 -c:a libmp3lame -b:a 192k";
        // About -30, -20 and -8 LUFS; the loud one a clipping master, near 0 dBFS.
        MakeWithFfmpeg(music + "/quiet.mp3", "anoisesrc=d=8:c=pink:a=0.18:seed=1", mp3);
        MakeWithFfmpeg(music + "/mid.flac", "anoisesrc=d=8:c=pink:a=0.56:seed=2", "-ac 2 -ar 48000 -c:a flac");
        MakeWithFfmpeg(music + "/loud.mp3", "anoisesrc=d=8:c=pink:a=1:seed=3", "-af volume=8dB " + mp3);
        MakeWithFfmpeg(music + "/loud.flac", "anoisesrc=d=8:c=white:a=1:seed=4", "-af volume=3dB -c:a flac");
        // A quiet tone with clicks near full scale: raised to -18 LUFS, its peaks would pass 0 dBFS.
        MakeWithFfmpeg(music + "/spiky.flac",
            "aevalsrc=0.04*sin(2*PI*440*t)+if(lt(mod(t\\,1)\\,0.0003)\\,0.95\\,0):d=8:s=44100", "-ac 2 -c:a flac");
        MakeWithFfmpeg(music + "/spiky.mp3",
            "aevalsrc=0.04*sin(2*PI*440*t)+if(lt(mod(t\\,1)\\,0.0003)\\,0.95\\,0):d=8:s=44100", mp3);
        // MPEG-2 (half rate) and mono: other frames, whose gains lie elsewhere.
        MakeWithFfmpeg(
            music + "/mono22.mp3", "anoisesrc=d=8:c=pink:a=0.18:seed=5", "-ac 1 -ar 22050 -c:a libmp3lame -b:a 64k");
        // Too short and silent: no gated loudness.
        MakeWithFfmpeg(music + "/short.mp3", "sine=f=440:d=0.2", mp3);
        MakeWithFfmpeg(music + "/silent.flac", "anullsrc=d=3:r=44100:cl=stereo", "-c:a flac");
    }
    static void TearDownTestSuite() { s_songs.reset(); }

    void SetUp() override
    {
        if (!s_songs) {
            GTEST_SKIP() << "needs the ffmpeg program to make the songs and measure the copies";
        }
        TestProfile::ResetToPlainCopies();
        TestProfile::StoreRawInt("convert to mp3", 1);
        TestProfile::StoreRawInt("renumber method", 0);
        TestProfile::StoreRawInt("split into subdirs", 0);
        TestProfile::StoreRaw("target directory", m_temp / "Road");
    }
    void TearDown() override { TestProfile::Reset(); }

    std::string Song(const std::string& name) const { return *s_songs / ("music/" + name); }
    std::string Copy(const std::string& name) const { return m_temp / ("Road/" + name); }

    JobOutcome Job(int loudness, const std::vector<std::string>& songs)
    {
        TestProfile::StoreRawInt("loudness", loudness);
        std::string playlist;
        for (const std::string& song : songs) {
            playlist += Song(song) + '\n';
        }
        m_window.log.clear();
        return m_app.ProcessPlaylist(m_temp.Write("Road.m3u", playlist));
    }

    std::string Tag(const std::string& copy, const std::string& field) const
    {
        const std::map<std::string, std::string>& tags = ReadSong(copy).tags;
        const auto found = tags.find(field);
        return found == tags.end() ? std::string() : found->second;
    }

    static std::unique_ptr<TempFolder> s_songs;
    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

std::unique_ptr<TempFolder> LoudnessTest::s_songs;

// Evened out, every copy plays at -18 LUFS as a meter that is not ours reads it: within 1 LU where
// it was converted, within 0.8 dB where its MP3 frames were stepped; no copy whose level changed
// peaks above -1 dBTP; a song whose peaks forbid its full gain is set quieter, and named, as is
// each song that cannot be measured, which keeps its level.
TEST_F(LoudnessTest, EvenBringsEverySongToTheReference)
{
    const JobOutcome outcome = Job(
        2, {"quiet.mp3", "mid.flac", "loud.mp3", "loud.flac", "spiky.flac", "spiky.mp3", "short.mp3", "silent.flac"});
    ASSERT_EQ(outcome.copied, 8) << m_window.Logged();
    EXPECT_EQ(outcome.converted, 4);
    // Each copy by its name (the loud FLAC's MP3 takes another than the loud MP3's copy).
    for (const fs::directory_entry& entry : fs::directory_iterator(m_temp / "Road")) {
        const Meter meter = Measured(entry.path());
        const std::string name = entry.path().filename().string();
        if (name.starts_with("short") || name.starts_with("silent") || name.starts_with(".")) {
            continue;
        }
        EXPECT_LE(meter.truePeakDb, -1.0) << name;
        if (name.starts_with("spiky")) {
            EXPECT_LT(meter.lufs, -19.0) << name << ": set quieter for its peaks";
            // Its clicks were never clipped on the way: they stand as far above its loudness as
            // in the song (both spiky songs are made of the same samples).
            const Meter song = Measured(Song("spiky.flac"));
            EXPECT_GT(meter.truePeakDb - meter.lufs, song.truePeakDb - song.lufs - 1.5) << name;
        } else {
            // Stepped MP3s lie within half a step (0.75 dB), converted songs within 1 LU.
            EXPECT_NEAR(meter.lufs, -18.0, name.starts_with("mid") || name != "loud.mp3" ? 1.0 : 0.8) << name;
        }
    }
    const std::string status = m_window.StatusText();
    EXPECT_NE(status.find("2 songs were set quieter than -18 LUFS, to keep their peaks below -1 dBTP:\n    "
                  + Song("spiky.flac") + "\n    " + Song("spiky.mp3") + "\n"),
        std::string::npos)
        << status;
    EXPECT_NE(status.find("2 songs keep their level: their loudness could not be measured (too short, silent or "
                          "unreadable):\n    "
                  + Song("short.mp3") + "\n    " + Song("silent.flac") + "\n"),
        std::string::npos)
        << status;
    EXPECT_EQ(ReadWholeFile(Copy("short.mp3")), ReadWholeFile(Song("short.mp3")));
}

// A copied MP3 is changed as a gain tool changes it without decoding: its frames differ from the
// song's only in their global gain fields, each moved by the same whole number of steps; its tags
// stay as they were; the user's own file is untouched.
TEST_F(LoudnessTest, SteppedMp3DiffersOnlyInItsGlobalGains)
{
    const std::string before = ReadWholeFile(Song("quiet.mp3"));
    ASSERT_EQ(Job(2, {"quiet.mp3"}).copied, 1) << m_window.Logged();
    EXPECT_EQ(ReadWholeFile(Song("quiet.mp3")), before);
    const std::vector<std::string> song = Frames(before);
    const std::vector<std::string> copy = Frames(ReadWholeFile(Copy("quiet.mp3")));
    ASSERT_GT(song.size(), 100U);
    ASSERT_EQ(copy.size(), song.size());
    // The first frame is the LAME header, which holds no audio: as it was.
    EXPECT_EQ(copy[0], song[0]);
    std::set<int> steps;
    for (size_t i = 1; i < song.size(); ++i) {
        const auto [songFrame, songGain] = WithoutGains(song[i]);
        const auto [copyFrame, copyGain] = WithoutGains(copy[i]);
        ASSERT_EQ(copyFrame, songFrame) << "frame " << i;
        steps.insert(copyGain - songGain);
    }
    // About 12 dB quieter than -18 LUFS: 8 steps of 1.5 dB.
    EXPECT_EQ(steps, (std::set<int> {8}));
}

// A song too long to be held whole while it is converted is measured first, then converted with its
// gain: its copy plays at the reference too.
TEST_F(LoudnessTest, SongTooLongToHoldIsMeasuredFirst)
{
    std::string why;
    const media::SongConverter* converter = media::ConverterModule::Get(why);
    ASSERT_NE(converter, nullptr) << why;
    const std::string target = m_temp / "out/";
    fs::create_directories(target);
    CConversionQueue::Song song {Song("mid.flac"), {}, false, {}, true, 24 * 3600.0};
    CConversionQueue queue(*converter, media::Mp3Settings(), target, {song}, 1);
    const CConversionQueue::Result result = queue.TakeNext();
    ASSERT_EQ(result.error, 0) << result.reason;
    EXPECT_FALSE(result.unmeasured);
    EXPECT_NEAR(Measured(result.converted).lufs, -18.0, 1.0);
}

// MPEG-2 frames of one channel are stepped as well: the copy plays at the reference.
TEST_F(LoudnessTest, SteppedHalfRateMonoMp3ReachesTheReference)
{
    ASSERT_EQ(Job(2, {"mono22.mp3"}).copied, 1) << m_window.Logged();
    const Meter song = Measured(Song("mono22.mp3"));
    const Meter copy = Measured(Copy("mono22.mp3"));
    EXPECT_LT(song.lufs, -25.0);
    EXPECT_NEAR(copy.lufs, -18.0, 0.8);
    EXPECT_EQ(ReadSong(Copy("mono22.mp3")).decodedSamples, ReadSong(Song("mono22.mp3")).decodedSamples);
}

// Tagged, every MP3 copy carries ReplayGain 2.0's four fields as loudgain writes them for the same
// songs (the playlist the album), within 0.1 dB; the audio is the song's, byte for byte.
TEST_F(LoudnessTest, TagsAgreeWithLoudgain)
{
    if (!Have("loudgain")) {
        GTEST_SKIP() << "needs loudgain";
    }
    const std::vector<std::string> songs = {"quiet.mp3", "mid.flac", "loud.mp3"};
    ASSERT_EQ(Job(1, songs).copied, 3) << m_window.Logged();
    std::map<std::string, std::pair<std::string, std::string>> expected
        = LoudgainValues({Song("quiet.mp3"), Song("mid.flac"), Song("loud.mp3")});
    ASSERT_EQ(expected.size(), 4U);
    const auto decibels = [](const std::string& text) { return std::stod(text); };
    for (const auto& [song, copy] : std::vector<std::pair<std::string, std::string>> {
             {"quiet.mp3", "quiet.mp3"}, {"mid.flac", "mid.mp3"}, {"loud.mp3", "loud.mp3"}}) {
        const std::string path = Copy(copy);
        EXPECT_NEAR(decibels(Tag(path, "REPLAYGAIN_TRACK_GAIN")), decibels(expected[song].first), 0.1) << copy;
        EXPECT_NEAR(decibels(Tag(path, "REPLAYGAIN_ALBUM_GAIN")), decibels(expected["Album"].first), 0.1) << copy;
        // A clipping master's MP3 decodes to samples beyond full scale, which loudgain reads clipped
        // at 16 bits: there the peak is never less than loudgain's.
        for (const auto& [field, peak] : {std::pair {"REPLAYGAIN_TRACK_PEAK", expected[song].second},
                 std::pair {"REPLAYGAIN_ALBUM_PEAK", expected["Album"].second}}) {
            const double ours = std::stod(Tag(path, field));
            if (std::stod(peak) < 1.0) {
                EXPECT_NEAR(ours, std::stod(peak), 0.001) << copy << ' ' << field;
            } else {
                EXPECT_GE(ours, std::stod(peak) - 0.001) << copy << ' ' << field;
            }
        }
        EXPECT_TRUE(Tag(path, "REPLAYGAIN_TRACK_GAIN").ends_with(" dB")) << Tag(path, "REPLAYGAIN_TRACK_GAIN");
    }
    EXPECT_EQ(ReadSong(Copy("quiet.mp3")).tags.count("REPLAYGAIN_TRACK_PEAK"), 1U);
    EXPECT_EQ(Frames(ReadWholeFile(Copy("quiet.mp3"))), Frames(ReadWholeFile(Song("quiet.mp3"))));
}

// An update remakes the copies whose gain would differ: a song that joins the playlist changes the
// album's gain of every copy; copies made under another mode are never kept.
TEST_F(LoudnessTest, UpdateRemakesCopiesWhoseGainChanged)
{
    TestProfile::StoreRawInt("update target", 1);
    ASSERT_EQ(Job(1, {"quiet.mp3", "mid.flac"}).copied, 2) << m_window.Logged();
    const std::string before = Tag(Copy("quiet.mp3"), "REPLAYGAIN_ALBUM_GAIN");
    const JobOutcome joined = Job(1, {"quiet.mp3", "mid.flac", "loud.mp3"});
    EXPECT_EQ(joined.copied, 3) << m_window.Logged();
    EXPECT_EQ(joined.kept, 0);
    const std::string after = Tag(Copy("quiet.mp3"), "REPLAYGAIN_ALBUM_GAIN");
    EXPECT_NE(after, before);
    EXPECT_EQ(after, Tag(Copy("loud.mp3"), "REPLAYGAIN_ALBUM_GAIN"));
    EXPECT_EQ(Job(1, {"quiet.mp3", "mid.flac", "loud.mp3"}).kept, 3) << m_window.Logged();
    // Evened out now: no copy keeps the tags, whose gain its level would apply twice.
    EXPECT_EQ(Job(2, {"quiet.mp3", "mid.flac", "loud.mp3"}).kept, 0);
    EXPECT_EQ(Tag(Copy("quiet.mp3"), "REPLAYGAIN_TRACK_GAIN"), "");
    EXPECT_EQ(Tag(Copy("mid.mp3"), "REPLAYGAIN_TRACK_GAIN"), "");
    EXPECT_NEAR(Measured(Copy("quiet.mp3")).lufs, -18.0, 0.8);
}

// A window that asks the job to stop at the first progress of the measuring, as Ctrl+C or Stop do.
class StoppingWindow : public CRecordingWindow
{
public:
    void ShowProgress(const std::string& s) override
    {
        CRecordingWindow::ShowProgress(s);
        platform::Interruption::Request();
    }
};

// Tagged, every song is measured before the copies; stopped there, the job ends saying so, and
// nothing is written.
TEST_F(LoudnessTest, StopWhileMeasuringWritesNothing)
{
    StoppingWindow window;
    CZobrelApp app(window, m_questions);
    TestProfile::StoreRawInt("loudness", 1);
    const std::string playlist = m_temp.Write("Road.m3u",
        Song("quiet.mp3") + '\n' + Song("mid.flac") + '\n' + Song("loud.mp3") + '\n' + Song("loud.flac") + '\n'
            + Song("spiky.flac") + '\n');
    const JobOutcome outcome = app.ProcessPlaylist(playlist);
    platform::Interruption::Clear();
    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_NE(window.StatusText().find("Stopped by an interruption while the songs' loudness was measured. Nothing "
                                       "was copied."),
        std::string::npos)
        << window.StatusText();
    EXPECT_FALSE(fs::exists(m_temp / "Road"));
}

} // namespace
