#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <libburn/libburn.h>
#include <memory>
#include <sstream>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include "app/ZobrelApp.h"
#include "disc/DiscBurner.h"
#include "support/OtherPrograms.h"
#include "support/ProgramRun.h"
#include "support/RecordingWindow.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;
using OtherPrograms::Have;
using OtherPrograms::Output;
using OtherPrograms::Quoted;

namespace {

constexpr size_t kSectorBytes = 2352;

// Where two byte strings first differ, or npos where they are equal.
size_t FirstDifference(const std::string& a, const std::string& b)
{
    if (a == b) {
        return std::string::npos;
    }
    return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first - a.begin());
}

// The song as the ffmpeg program decodes it for a CD: 44.1 kHz 16-bit little-endian stereo.
std::string DecodedByFfmpeg(const std::string& song)
{
    return Output("ffmpeg -nostdin -loglevel error -i " + Quoted(song) + " -ar 44100 -ac 2 -f s16le -");
}

// What libburn reads of a CD-TEXT file, as the text of a sheet (Sony's input sheet 0.7T).
std::string CdTextSheet(const std::string& file)
{
    std::string path = file;
    unsigned char* packs = nullptr;
    int count = 0;
    if (burn::burn_cdtext_from_packfile(path.data(), &packs, &count, 0) <= 0) {
        return {};
    }
    char* sheet = nullptr;
    int codes[8] = {};
    const int length = burn::burn_make_input_sheet_v07t(packs, count, 0, 0, &sheet, codes, 0);
    std::string text = length > 0 && sheet != nullptr ? std::string(sheet, static_cast<size_t>(length)) : "";
    std::free(packs);
    std::free(sheet);
    return text;
}

// Songs of every kind the job decodes, made by the ffmpeg program; each job puts them on Audio
// CDs in place of the folder "Road".
class AudioCdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!Have("ffmpeg") || !Have("bchunk") || !Have("cueprint")) {
            GTEST_SKIP() << "needs ffmpeg to make the songs, bchunk and cueprint to read the discs";
        }
        TestProfile::ResetToPlainCopies();
        TestProfile::StoreRawInt("audio cd", 1);
        TestProfile::StoreRawInt("ignore non mp3", 0);
        TestProfile::StoreRaw("target directory", m_temp / "Road");
    }
    void TearDown() override { TestProfile::Reset(); }

    std::string Make(const std::string& name, const std::string& source, const std::string& encoding = {})
    {
        const std::string path = m_temp / ("music/" + name);
        fs::create_directories(m_temp / "music");
        Output(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i " + Quoted(source) + " " + encoding + " " + Quoted(path));
        EXPECT_TRUE(fs::exists(path)) << source;
        return path;
    }

    JobOutcome Job(const std::vector<std::string>& songs)
    {
        std::string playlist;
        for (const std::string& song : songs) {
            playlist += song + '\n';
        }
        return m_app.ProcessPlaylist(m_temp.Write("Road.m3u", playlist));
    }

    // The names that stand beside the playlist, hidden ones too.
    std::vector<std::string> Beside() const
    {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(m_temp.Path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_temp;
    CRecordingWindow m_window;
    CScriptedQuestions m_questions;
    CZobrelApp m_app {m_window, m_questions};
};

// FLAC, MP3, Ogg and a 48 kHz mono WAV become the tracks of one disc in playlist order: a program
// that is not ours splits the image by its sheet into tracks as long as each song decodes to (the
// last sector filled with silence), the FLAC's samples as they are; the sheet's and the CD-TEXT's
// titles and performers are the tags' (Latin-1; a WAV's in its ID3 chunk), else the file's name
// without its number. What is
// set for copies as files (conversion, loudness, a player) does not apply to a CD.
TEST_F(AudioCdTest, TracksAreTheSongsDecodedInPlaylistOrder)
{
    TestProfile::StoreRawInt("convert to mp3", 1);
    TestProfile::StoreRawInt("loudness", 1);
    TestProfile::StoreRaw("player", "stick");
    const std::vector<std::string> songs = {
        Make("01 Solar.flac", "sine=f=440:d=7.3", "-metadata title=Sólar\\ Wind -metadata artist=Zoë -ac 2 -c:a flac"),
        Make("02.mp3", "sine=f=550:d=5.1", "-metadata title=Second -metadata artist=Zoë -c:a libmp3lame -q:a 2"),
        Make("03 - Third Song.ogg", "sine=f=660:d=4.2", "-c:a libvorbis"),
        Make("04.wav", "sine=f=770:d=3.3:sample_rate=48000", "-ac 1 -metadata comment=Recorded"),
    };
    {
        // Tagged in an ID3 chunk beside its INFO list, as taggers tag WAVs.
        TagLib::RIFF::WAV::File wave(songs[3].c_str());
        TagLib::PropertyMap properties;
        properties.insert("TITLE", TagLib::StringList("Tag Title"));
        properties.insert("ARTIST", TagLib::StringList("Tag Artist"));
        wave.ID3v2Tag()->setProperties(properties);
        ASSERT_TRUE(wave.save(TagLib::RIFF::WAV::File::ID3v2, TagLib::File::StripNone));
    }
    const JobOutcome outcome = Job(songs);
    ASSERT_EQ(outcome.copied, 4) << m_window.Logged();
    EXPECT_EQ(Beside(), (std::vector<std::string> {"Road.bin", "Road.cdt", "Road.cue", "Road.m3u", "music"}));
    EXPECT_NE(m_window.StatusText().find("4 tracks were written to " + (m_temp / "Road.cue") + "."), std::string::npos)
        << m_window.StatusText();

    const std::string tracks = m_temp.MakeFolder("tracks");
    Output("cd " + Quoted(tracks) + " && bchunk -w ../Road.bin ../Road.cue track >/dev/null 2>&1");
    for (size_t i = 0; i < songs.size(); ++i) {
        const std::string wave = ReadWholeFile(tracks + "/track0" + std::to_string(i + 1) + ".wav");
        ASSERT_GT(wave.size(), 44U) << songs[i];
        const std::string samples = wave.substr(44);
        const std::string decoded = DecodedByFfmpeg(songs[i]);
        const size_t padded = (decoded.size() + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
        // Resampled, the length may differ by a sample of the resampler's, so by a sector here.
        EXPECT_NEAR(static_cast<double>(samples.size()), static_cast<double>(padded), i == 3 ? kSectorBytes : 0)
            << songs[i];
        if (i == 0) {
            EXPECT_EQ(
                FirstDifference(samples, decoded + std::string(padded - decoded.size(), '\0')), std::string::npos);
        }
    }
    const std::string text = Output("cueprint " + Quoted(m_temp / "Road.cue") + " | iconv -f latin1 -t utf-8");
    for (const char* expected :
        {"title:\t\tRoad\n", "performer:\tVarious Artists\n", "title:\t\tSólar Wind\n", "perfomer:\tZoë\n",
            "title:\t\tSecond\n", "title:\t\tThird Song\n", "title:\t\tTag Title\n", "perfomer:\tTag Artist\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    }
    // The sheet's fields, each "Name = value" with one blank around the "=".
    std::string cdText = CdTextSheet(m_temp / "Road.cdt");
    for (size_t blanks = cdText.find("  "); blanks != std::string::npos; blanks = cdText.find("  ")) {
        cdText.erase(blanks, 1);
    }
    for (const char* expected : {"Album Title = Road\n", "Artist Name = Various Artists\n",
             "Track 01 Title = S\xf3lar Wind\n", "Track 01 Artist = Zo\xeb\n", "Track 03 Title = Third Song\n",
             "Track 04 Title = Tag Title\n", "Track 04 Artist = Tag Artist\n"}) {
        EXPECT_NE(cdText.find(expected), std::string::npos) << expected << " in\n" << cdText;
    }
}

// With no gaps the image is the songs' samples end to end, the last sector filled with silence, and
// each track begins on the sector where its first sample lies; one performer is the disc's.
TEST_F(AudioCdTest, WithoutGapsTheImageIsTheSamplesEndToEnd)
{
    TestProfile::StoreRawInt("gap", 0);
    const std::vector<std::string> songs = {
        Make("a.flac", "sine=f=440:d=1.31", "-metadata artist=Band -ac 2 -c:a flac"),
        Make("b.flac", "sine=f=330:d=2.78", "-metadata artist=Band -ac 2 -c:a flac"),
    };
    ASSERT_EQ(Job(songs).copied, 2) << m_window.Logged();
    const std::string first = DecodedByFfmpeg(songs[0]);
    const std::string both = first + DecodedByFfmpeg(songs[1]);
    const size_t padded = (both.size() + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
    EXPECT_EQ(FirstDifference(ReadWholeFile(m_temp / "Road.bin"), both + std::string(padded - both.size(), '\0')),
        std::string::npos)
        << "of " << padded;
    const std::string sheet = ReadWholeFile(m_temp / "Road.cue");
    EXPECT_EQ(sheet.find("INDEX 00"), std::string::npos) << sheet;
    const size_t sector = first.size() / kSectorBytes;
    char second[64];
    std::snprintf(second, sizeof second, "INDEX 01 00:%02zu:%02zu", sector / 75, sector % 75);
    EXPECT_NE(sheet.find(second), std::string::npos) << sheet;
    EXPECT_NE(sheet.find("PERFORMER \"Band\"\nFILE"), std::string::npos) << sheet;
}

// A playlist longer than a disc is split in playlist order, each disc within its minutes less three
// seconds, named as the images of a split are; a song longer than a disc is refused before anything
// is written.
TEST_F(AudioCdTest, DiscsHoldTheirMinutesAndTooLongSongsAreRefusedFirst)
{
    TestProfile::StoreRaw("disc", "1"); // 57 seconds of songs
    const std::string silence = "anullsrc=r=44100:cl=stereo:d=25";
    const std::vector<std::string> songs = {Make("a.flac", silence, "-c:a flac"), Make("b.flac", silence, "-c:a flac"),
        Make("c.flac", silence, "-c:a flac")};
    ASSERT_EQ(Job(songs).copied, 3) << m_window.Logged();
    EXPECT_EQ(Beside(),
        (std::vector<std::string> {"Road (1 of 2).bin", "Road (1 of 2).cdt", "Road (1 of 2).cue", "Road (2 of 2).bin",
            "Road (2 of 2).cdt", "Road (2 of 2).cue", "Road.m3u", "music"}));
    EXPECT_EQ(fs::file_size(m_temp / "Road (1 of 2).bin"), (25 * 75 * 2 + 150) * kSectorBytes);
    EXPECT_EQ(fs::file_size(m_temp / "Road (2 of 2).bin"), 25 * 75 * kSectorBytes);
    EXPECT_NE(ReadWholeFile(m_temp / "Road (2 of 2).cue").find("FILE \"Road (2 of 2).bin\" BINARY"), std::string::npos);

    for (const std::string& name : Beside()) {
        if (name.starts_with("Road (")) {
            fs::remove(m_temp / name);
        }
    }
    const std::string tooLong = Make("long.flac", "anullsrc=r=44100:cl=stereo:d=70", "-c:a flac");
    m_window.log.clear();
    EXPECT_EQ(Job({songs[0], tooLong}).copied, 0);
    EXPECT_NE(m_window.StatusText().find(
                  "The song " + tooLong + " lasts 1:10, longer than an Audio CD holds (0:57). Nothing was written."),
        std::string::npos)
        << m_window.StatusText();
    EXPECT_EQ(Beside(), (std::vector<std::string> {"Road.m3u", "music"}));
}

// The room check counts the disc's image (10,584,000 bytes a minute) and the songs decoded ahead of
// their turns, before anything is decoded: 5 s of song need 1.8 MB where 1 MB is free.
TEST_F(AudioCdTest, RoomCheckCountsTheImage)
{
    const std::string small = m_temp.MakeFolder("small");
    const TmpfsMount mount(small, 1024 * 1024);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    TestProfile::StoreRaw("target directory", small + "/Road");
    const JobOutcome outcome = Job({Make("a.flac", "sine=f=440:d=5", "-c:a flac")});
    EXPECT_EQ(outcome.end, JobOutcome::End::kStopped);
    EXPECT_TRUE(m_window.log.back().starts_with("FailWithText(Not enough room in ")) << m_window.log.back();
    EXPECT_TRUE(fs::is_empty(small)) << "nothing written";
}

// Evened out, every track is brought to the reference by its gain on its decoded samples, as a
// program that is not ours measures the tracks split from the image; a song raised a long way
// reaches no full-scale sample, and a loud one is lowered, never clipped.
TEST_F(AudioCdTest, EvenLoudnessBringsEveryTrackToTheReference)
{
    TestProfile::StoreRawInt("loudness", 2);
    TestProfile::StoreRawInt("gap", 0);
    const std::vector<std::string> songs = {
        Make("01 quiet.flac", "sine=f=440:d=6", "-af volume=-30dB -ac 2 -c:a flac"),
        Make("02 loud.wav", "anoisesrc=d=6:c=pink:a=0.9", "-ac 2"),
        Make("03 mono.mp3", "sine=f=880:d=6", "-af volume=-20dB -ac 1 -c:a libmp3lame -q:a 2"),
        // Quiet, with a burst whose peaks lie between its samples (3 dB above them): raised, it
        // reaches the ceiling first, and is set quieter than the reference.
        Make("04 burst.wav",
            "aevalsrc=0.05*sin(2*PI*440*t)+between(t\\,2\\,2.05)*0.9*sin(2*PI*11025*t+PI/4):s=44100:d=6"),
    };
    const JobOutcome outcome = Job(songs);
    ASSERT_EQ(outcome.copied, 4) << m_window.Logged();
    EXPECT_NE(m_window.StatusText().find(
                  "1 song was set quieter than -18 LUFS, to keep its peak below -1 dBTP:\n    " + songs[3] + "\n"),
        std::string::npos)
        << m_window.StatusText();
    const std::string tracks = m_temp.MakeFolder("tracks");
    Output("cd " + Quoted(tracks) + " && bchunk -w ../Road.bin ../Road.cue track >/dev/null 2>&1");
    for (size_t i = 0; i < songs.size(); ++i) {
        const std::string wave = tracks + "/track0" + std::to_string(i + 1) + ".wav";
        const std::string measured = Output("ffmpeg -nostdin -hide_banner -i " + Quoted(wave)
            + " -af ebur128=peak=true -f null - 2>&1 | sed -n '/Summary/,$p'");
        const size_t integrated = measured.find("I:");
        const size_t peak = measured.find("Peak:");
        ASSERT_NE(peak, std::string::npos) << measured;
        const double lufs = std::atof(measured.substr(integrated + 2).c_str());
        if (i == 3) {
            EXPECT_LT(lufs, -18.2) << songs[i] << ": " << measured;
        } else {
            EXPECT_NEAR(lufs, -18.0, 1.0) << songs[i] << ": " << measured;
        }
        // The true peak below the ceiling of -1 dBTP, as another meter (of its own oversampling) tells it.
        EXPECT_LT(std::atof(measured.substr(peak + 5).c_str()), -0.8) << songs[i] << ": " << measured;
        const std::string samples = ReadWholeFile(wave).substr(44);
        int loudest = 0;
        for (size_t at = 0; at + 1 < samples.size(); at += 2) {
            int16_t value = 0;
            std::memcpy(&value, samples.data() + at, 2);
            loudest = std::max(loudest, std::abs(static_cast<int>(value)));
        }
        EXPECT_LT(loudest, 32767) << songs[i];
    }
}

// Burning on a machine without a drive is refused before anything is decoded, and so is burning an
// Audio CD to a file (the pseudo-drive of libburn), which takes no CD-DA.
TEST_F(AudioCdTest, BurningNeedsADriveAndABlankCd)
{
    const std::string song = Make("a.flac", "sine=f=440:d=2", "-c:a flac");
    TestProfile::StoreRawInt("burn", 1);
    if (CDiscBurner::Drives().empty()) {
        EXPECT_EQ(Job({song}).copied, 0);
        EXPECT_NE(m_window.Logged().find("FailWithMessage(70)"), std::string::npos) << m_window.Logged();
        EXPECT_EQ(Beside(), (std::vector<std::string> {"Road.m3u", "music"}));
    }
    // A file takes no Audio CD: refused before a song is decoded.
    TestProfile::StoreRaw("burn drive", "stdio:" + m_temp / "disc.bin");
    m_window.log.clear();
    EXPECT_EQ(Job({song}).copied, 0);
    EXPECT_NE(m_window.StatusText().find(
                  "An Audio CD is burned on a CD writer, and stdio:" + (m_temp / "disc.bin") + " is a file"),
        std::string::npos)
        << m_window.StatusText();
    EXPECT_EQ(m_window.StatusText().find("Decoding"), std::string::npos) << m_window.StatusText();
    EXPECT_EQ(Beside(), (std::vector<std::string> {"Road.m3u", "music"}));
}

// The real program killed as it decodes the songs, fills the image or names the disc's files leaves
// the whole disc or no sheet; the next run clears what it left and makes the disc.
TEST_F(AudioCdTest, KilledWhileDecodingLeavesNoDisc)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
    std::string playlist;
    for (const char* name : {"a.flac", "b.mp3", "c.flac"}) {
        playlist += Make(name, "sine=f=440:d=6", std::string(name).ends_with("mp3") ? "-c:a libmp3lame" : "-c:a flac")
            + '\n';
    }
    m_temp.Write("Road.m3u", playlist);
    const std::vector<std::string> arguments
        = {"--headless", "--audio-cd", "--all-files", "--target", m_temp / "Road", m_temp / "Road.m3u"};
    // A write of the image that the device refuses (as FAT drivers refuse some with EPERM) fails the
    // disc at once, named, also for a song whose name is beyond ASCII (a disc puts no name on the
    // device, so none is tried in plain letters); nothing stands under a final name.
    const std::string accented = Make("Caf\xC3\xA9.flac", "sine=f=440:d=2", "-c:a flac");
    std::vector<std::string> refusedRun = arguments;
    refusedRun.back() = m_temp.Write("Accented.m3u", accented + "\n");
    const ProgramRun refused = ProgramRun::Of(refusedRun, m_temp / "config", {"ZOBREL_FAULT=copy_file_range:1:1"});
    EXPECT_EQ(refused.exitStatus, 1) << refused.out << refused.err;
    EXPECT_NE(refused.out.find("Can't write the disc image " + m_temp / "Road.cue" + ": Operation not permitted"),
        std::string::npos)
        << refused.out;
    for (const std::string& name : Beside()) {
        EXPECT_TRUE(!name.starts_with("Road.") || name == "Road.m3u") << name;
    }
    fs::remove(m_temp / "Accented.m3u");
    // Killed at any step (decoding, filling the image, naming the disc's files) or a write refused
    // for want of room: beside the playlist stands the whole disc or no sheet, and the next run
    // clears what was left and makes the disc. A report that says nothing was left is true.
    const std::vector<std::string> disc = {"Road.bin", "Road.cdt", "Road.cue"};
    const auto discFiles = [&] {
        std::vector<std::string> standing;
        for (const std::string& name : Beside()) {
            if (name.starts_with("Road.") && name != "Road.m3u") {
                standing.push_back(name);
            }
        }
        return standing;
    };
    ASSERT_EQ(
        ProgramRun::Of(arguments, m_temp / "config", {"ZOBREL_FAULT_COUNT=" + m_temp / "counts.txt"}).exitStatus, 0);
    const std::map<std::string, long> counts = CallCounts(m_temp / "counts.txt");
    std::vector<std::string> faults = {"write:3:kill", "write:40:kill", "copy_file_range:2:kill"};
    for (const char* call : {"rename", "renameat", "renameat2", "unlink", "fsync"}) {
        for (long position = 1; position <= counts.at(call); ++position) {
            faults.push_back(std::string(call) + ":" + std::to_string(position) + ":kill");
        }
    }
    for (long position = std::max(1L, counts.at("write") - 8); position <= counts.at("write"); ++position) {
        faults.push_back("write:" + std::to_string(position) + ":" + std::to_string(ENOSPC));
    }
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        for (const std::string& name : disc) {
            fs::remove(m_temp / name);
        }
        const ProgramRun run = ProgramRun::Of(arguments, m_temp / "config", {"ZOBREL_FAULT=" + fault});
        if (fault.ends_with(":kill")) {
            EXPECT_EQ(run.exitStatus, -1) << "not killed";
        }
        const std::vector<std::string> standing = discFiles();
        // The sheet, which a user and a burner open, stands only with the rest of its disc.
        const bool sheet = std::find(standing.begin(), standing.end(), "Road.cue") != standing.end();
        EXPECT_TRUE(!sheet || standing == disc) << ::testing::PrintToString(standing);
        if (run.out.find("Nothing of it was left") != std::string::npos) {
            EXPECT_TRUE(standing.empty()) << run.out;
        }
        if (!standing.empty() && !sheet) {
            // The orphan goes with the next run, also one that fails before it names a disc.
            ProgramRun::Of(arguments, m_temp / "config", {"ZOBREL_FAULT=copy_file_range:1:1"});
            EXPECT_EQ(discFiles(), std::vector<std::string> {});
        }
        const ProgramRun next = ProgramRun::Of(arguments, m_temp / "config");
        EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
        EXPECT_EQ(Beside(),
            (std::vector<std::string> {
                "Road.bin", "Road.cdt", "Road.cue", "Road.m3u", "config", "counts.txt", "music"}));
    }
}

} // namespace
