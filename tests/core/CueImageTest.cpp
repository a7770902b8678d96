#include "disc/CueImage.h"

#include <gtest/gtest.h>
#include <sstream>

#include "cli/HeadlessFrontEnd.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"

// A track's part as a failure shows it.
void PrintTo(const CDiscBurner::AudioTrack& track, std::ostream* out)
{
    *out << "{" << track.offset << ", " << track.bytes << ", " << track.pregapSectors << "}";
}

namespace {

using AudioCdLayout::kSectorBytes;

// An image whose gaps hold silence, save those given.
std::string Silence(unsigned long long, unsigned long long bytes)
{
    return std::string(bytes, '\0');
}

// The sheet that a job writes reads back to the disc the job laid out: the same tracks, so the
// same session for the burner, with the same text.
TEST(CueImage, ReadsTheSheetAJobWrites)
{
    AudioCdLayout::Placer placer(true, AudioCdLayout::SectorsOf(80));
    for (const unsigned long long samples : {441000ULL, 300000ULL, 123457ULL}) {
        ASSERT_TRUE(placer.Place(samples));
    }
    const AudioCdLayout::Disc& disc = placer.Discs().front();
    const std::string sheet
        = AudioCdLayout::CueSheet(disc, "Road.bin", "Road", "Various Artists", {"One", "Two", "Dré"}, {"A", "B", "C"});
    std::string why;
    const std::optional<CueImage> cue = CueImage::Parse(sheet, "/stick/", disc.Bytes(), why);
    ASSERT_TRUE(cue) << why;
    EXPECT_EQ(cue->image, "/stick/Road.bin");
    ASSERT_EQ(cue->tracks.size(), 3U);
    for (size_t t = 0; t < 3; ++t) {
        EXPECT_EQ(cue->tracks[t].gap, disc.tracks[t].gap) << t;
        EXPECT_EQ(cue->tracks[t].start, disc.tracks[t].start) << t;
    }
    EXPECT_EQ(cue->Parts(Silence), CueImage::Of(disc, "/stick/Road.bin").Parts(Silence));
    EXPECT_EQ(cue->text.disc.title, "Road");
    EXPECT_EQ(cue->text.tracks[2].title, "Dr\xe9");
    EXPECT_EQ(cue->text.tracks[1].performer, "B");
}

// A sheet another program wrote of a CD copied whole: codes and remarks pass, a PREGAP is silence
// the burner adds, an INDEX 00 of silence becomes the track's pre-gap, and one that holds sound
// stays with the track before it, so that nothing of the image is lost.
TEST(CueImage, ReadsAHandMadeSheetAndLosesNoSound)
{
    const std::string sheet = "REM GENRE Rock\r\nCATALOG 0123456789012\r\nPERFORMER \"Band\"\r\nTITLE \"Live\"\r\n"
                              "FILE \"live.bin\" BINARY\r\n"
                              "  TRACK 01 AUDIO\r\n    FLAGS DCP\r\n    ISRC USABC1234567\r\n    INDEX 01 00:00:00\r\n"
                              "  TRACK 02 AUDIO\r\n    PREGAP 00:02:00\r\n    INDEX 01 00:10:00\r\n"
                              "  TRACK 03 AUDIO\r\n    INDEX 00 00:20:00\r\n    INDEX 01 00:21:00\r\n"
                              "    INDEX 02 00:25:00\r\n"
                              "  TRACK 04 AUDIO\r\n    INDEX 00 00:30:00\r\n    INDEX 01 00:31:00\r\n";
    const unsigned long long sectors = 40 * 75;
    std::string why;
    const std::optional<CueImage> cue = CueImage::Parse(sheet, "/cds/", sectors * kSectorBytes, why);
    ASSERT_TRUE(cue) << why;
    // The crowd before track 3 is sound; the gap before track 4 is silence.
    const auto image = [](unsigned long long offset, unsigned long long bytes) {
        return offset == 20 * 75 * kSectorBytes ? std::string(bytes, '\x7f') : std::string(bytes, '\0');
    };
    const std::vector<CDiscBurner::AudioTrack> expected = {
        {0, 10 * 75 * kSectorBytes, 0},
        {10 * 75 * kSectorBytes, 11 * 75 * kSectorBytes, 150},
        {21 * 75 * kSectorBytes, 9 * 75 * kSectorBytes, 0},
        {31 * 75 * kSectorBytes, 9 * 75 * kSectorBytes, 75},
    };
    EXPECT_EQ(cue->Parts(image), expected);
    EXPECT_EQ(cue->Length(), "0:42");
}

// What cannot be burned as an Audio CD is refused, naming the line.
TEST(CueImage, RefusesWhatCannotBeBurned)
{
    const std::string head = "FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n";
    const std::pair<std::string, std::string> cases[] = {
        {head + "FILE \"b.bin\" BINARY\n",
            "line 4 (FILE \"b.bin\" BINARY) cannot be burned: a disc is burned from one"},
        {"FILE \"a.bin\" MOTOROLA\n", "line 1 (FILE \"a.bin\" MOTOROLA) cannot be burned: only a raw image"},
        {head + "TRACK 02 MODE1/2352\n", "line 4 (TRACK 02 MODE1/2352) cannot be burned: only audio tracks"},
        {"FILE \"../a.bin\" BINARY\n", "line 1 (FILE \"../a.bin\" BINARY) cannot be burned: the image must stand"},
        {head + "POSTGAP 00:02:00\n", "line 4 (POSTGAP 00:02:00) cannot be burned: it is nothing"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 0:2\n", "line 3 (INDEX 01 0:2) cannot be burned: no time"},
        {"FILE \"a.bin\" BINARY\nTRACK 01 AUDIO\n", "track 1 has no INDEX 01"},
        {"FILE \"a.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n", "line 2 (TRACK 02 AUDIO) cannot be burned"},
    };
    for (const auto& [sheet, said] : cases) {
        std::string why;
        EXPECT_FALSE(CueImage::Parse(sheet, "/", 75 * kSectorBytes, why)) << sheet;
        EXPECT_TRUE(why.starts_with(said)) << why;
    }
    // A sheet of songs is a playlist, not a disc to burn.
    EXPECT_TRUE(CueImage::NamesARawImage("REM x\r\nFILE \"a b.bin\" BINARY\r\n"));
    EXPECT_TRUE(CueImage::NamesARawImage("FILE \"a.bin\" MOTOROLA\n"));
    EXPECT_FALSE(CueImage::NamesARawImage("FILE \"01 Song.flac\" WAVE\nTRACK 01 AUDIO\n"));
    EXPECT_FALSE(CueImage::NamesARawImage("TITLE \"x\"\n"));
}

// An image made earlier is burned as it is: onto a file, byte for byte; an Audio CD's sheet is
// refused for a file before anything is burned.
TEST(BurnWhatWasMade, ImageBurnedByteForByteAndAudioRefusedForAFile)
{
    TempFolder temp;
    TestProfile::ResetToPlainCopies();
    std::string image(20 * 2048, '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 7 % 251);
    }
    const std::string iso = temp.Write("Road.iso", image);
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const std::string disc = temp / "disc.bin";
    EXPECT_EQ(HeadlessFrontEnd::Run({"--burn", "--drive", "stdio:" + disc, iso}, {in, out, err, false, 0, false}),
        HeadlessFrontEnd::kAllCopied)
        << out.str() << err.str();
    EXPECT_EQ(ReadWholeFile(disc).substr(0, image.size()), image);

    temp.Write("Road.bin", std::string(75 * kSectorBytes, '\0'));
    const std::string cue = temp.Write("Road.cue", "FILE \"Road.bin\" BINARY\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n");
    out.str({});
    EXPECT_EQ(HeadlessFrontEnd::Run({"--burn", "--drive", "stdio:" + disc, cue}, {in, out, err, false, 0, false}),
        HeadlessFrontEnd::kStoppedEarly);
    EXPECT_NE(out.str().find("An Audio CD is burned on a CD writer"), std::string::npos) << out.str();
    TestProfile::Reset();
}

} // namespace
