#include "media/Mp3Converter.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <string>

#include "platform/FileError.h"
#include "support/AudioMaker.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

const std::map<std::string, std::string> kTags
    = {{"title", "Road Song"}, {"artist", "The Band"}, {"album", "Long Roads"}, {"album_artist", "Various"},
        {"track", "3/12"}, {"disc", "1/2"}, {"date", "1999"}, {"genre", "Rock"}, {"comment", "Live take"}};

struct SongCase
{
    const char* name;
    SongSpec spec;
    int expectedRate;
    int expectedChannels;
};

class Mp3Conversion : public ::testing::TestWithParam<SongCase>
{
};

// Every kind of song becomes an MP3 that players take: at most 48 kHz (higher rates fall to the
// rate they are a multiple of) and two channels, as long as the song to 30 ms, with an ID3v2.3 tag
// first, an ID3v1 tag last and the LAME header that gapless players read; the tags of the
// container (MP4 atoms, FLAC's Vorbis comments) and of the stream (Ogg's) go over.
TEST_P(Mp3Conversion, MakesAnMp3ThatPlayersTake)
{
    TempFolder temp;
    const SongCase& c = GetParam();
    const std::string song = temp / (std::string("song.") + c.spec.container);
    ASSERT_EQ(MakeSong(song, c.spec), "");
    const media::Mp3Converter converter;
    EXPECT_EQ(converter.Probe(song).content, media::Content::kOtherAudio);
    EXPECT_NEAR(converter.Probe(song).seconds, c.spec.seconds, 0.05);

    std::string reason;
    ASSERT_EQ(converter.Convert(song, temp / "song.mp3", {}, {}, reason), 0) << reason;
    const ReadBackSong mp3 = ReadSong(temp / "song.mp3");
    EXPECT_EQ(mp3.container, "mp3");
    EXPECT_EQ(mp3.codec, AV_CODEC_ID_MP3);
    EXPECT_EQ(mp3.rate, c.expectedRate);
    EXPECT_EQ(mp3.channels, c.expectedChannels);
    EXPECT_NEAR(mp3.decodedSeconds, c.spec.seconds, 0.030);
    for (const auto& [key, value] : c.spec.tags) {
        EXPECT_EQ(mp3.tags.count(key) != 0 ? mp3.tags.at(key) : "", value) << key;
    }
    const std::string bytes = ReadWholeFile(temp / "song.mp3");
    EXPECT_EQ(bytes.substr(0, 4) == std::string("ID3\x03", 4), !c.spec.tags.empty());
    ASSERT_GT(bytes.size(), 128U);
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3) == "TAG", !c.spec.tags.empty()); // a song without tags gets none
    EXPECT_NE(bytes.find("LAME"), std::string::npos);
    EXPECT_EQ(converter.Probe(temp / "song.mp3").content, media::Content::kMp3);
    EXPECT_GE(media::Mp3Settings {}.MostBytes(c.spec.seconds), fs::file_size(temp / "song.mp3"));
}

INSTANTIATE_TEST_SUITE_P(Songs, Mp3Conversion,
    ::testing::Values(SongCase {"flac_with_tags", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 3.0, kTags}, 44100, 2},
        SongCase {"ogg_vorbis_96k", {"ogg", AV_CODEC_ID_VORBIS, 96000, 2, 2.0, {{"title", "Night"}}}, 48000, 2},
        SongCase {"aac_in_mp4", {"mp4", AV_CODEC_ID_AAC, 48000, 2, 2.0, kTags}, 48000, 2},
        SongCase {"wav_5_1", {"wav", AV_CODEC_ID_PCM_S16LE, 48000, 6, 1.5, {}}, 48000, 2},
        SongCase {"flac_88k_mono", {"flac", AV_CODEC_ID_FLAC, 88200, 1, 1.0, {}}, 44100, 1},
        SongCase {"flac_192k", {"flac", AV_CODEC_ID_FLAC, 192000, 2, 1.0, {}}, 48000, 2},
        SongCase {"wav_22k_mono", {"wav", AV_CODEC_ID_PCM_S16LE, 22050, 1, 1.0, {}}, 22050, 1}),
    CaseName());

// Every sample of the song reaches the MP3, no more: as many as the source has at the copy's rate
// (to the one sample that a rate change rounds), counted by a decoder that takes off the encoder's
// delay and padding as the LAME header gives them. 30 ms of tolerance would hide a lost last frame.
// (At 8 kHz the encoder's own delay makes the MP3 decode 7 samples longer; that rate is left out.)
class ExactLength : public ::testing::TestWithParam<std::pair<int, int>>
{
};

TEST_P(ExactLength, KeepsEverySample)
{
    const auto [rate, expectedRate] = GetParam();
    TempFolder temp;
    ASSERT_EQ(MakeSong(temp / "song.flac", {"flac", AV_CODEC_ID_FLAC, rate, 2, 1.013, {}}), "");
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(temp / "song.flac", temp / "song.mp3", {}, {}, reason), 0) << reason;
    const ReadBackSong source = ReadSong(temp / "song.flac");
    const ReadBackSong mp3 = ReadSong(temp / "song.mp3");
    ASSERT_EQ(mp3.rate, expectedRate);
    const double expected = static_cast<double>(source.decodedSamples) * expectedRate / rate;
    EXPECT_NEAR(static_cast<double>(mp3.decodedSamples), expected, rate == expectedRate ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Rates, ExactLength,
    ::testing::Values(std::pair {44100, 44100}, std::pair {48000, 48000}, std::pair {22050, 22050},
        std::pair {11025, 11025}, std::pair {12000, 12000}, std::pair {16000, 16000}, std::pair {37800, 44100},
        std::pair {88200, 44100}, std::pair {96000, 48000}, std::pair {192000, 48000}),
    [](const auto& rates) { return std::to_string(rates.param.first) + "_to_" + std::to_string(rates.param.second); });

// The front cover becomes a baseline JPEG of at most 500 x 500, its shape kept.
TEST(Mp3Converter, ScalesTheCoverDown)
{
    TempFolder temp;
    SongSpec spec {"flac", AV_CODEC_ID_FLAC, 44100, 2, 1.0, {{"title", "Cover"}}, 1600, 1200};
    ASSERT_EQ(MakeSong(temp / "cover.flac", spec), "");
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(temp / "cover.flac", temp / "cover.mp3", {}, {}, reason), 0) << reason;
    const ReadBackSong mp3 = ReadSong(temp / "cover.mp3");
    EXPECT_EQ(mp3.coverCodec, AV_CODEC_ID_MJPEG);
    EXPECT_EQ(mp3.coverWidth, 500);
    EXPECT_EQ(mp3.coverHeight, 375);
    ASSERT_GT(mp3.coverBytes.size(), 4U);
    EXPECT_EQ(mp3.coverBytes.substr(0, 2), "\xff\xd8");
    EXPECT_NE(mp3.coverBytes.find("\xff\xc0"), std::string::npos); // baseline frame
    EXPECT_EQ(mp3.coverBytes.find("\xff\xc2"), std::string::npos); // no progressive one
}

// A cover larger than 4096 x 4096 is not decoded at all (one of 10000 x 10000 in 16 bits would
// take almost a gigabyte on each worker): the song is converted without it.
TEST(Mp3Converter, LeavesOutACoverTooLargeToDecode)
{
    TempFolder temp;
    SongSpec spec {"flac", AV_CODEC_ID_FLAC, 44100, 2, 0.2, {{"title", "Huge cover"}}, 4200, 4100};
    ASSERT_EQ(MakeSong(temp / "huge.flac", spec), "");
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(temp / "huge.flac", temp / "huge.mp3", {}, {}, reason), 0) << reason;
    const ReadBackSong mp3 = ReadSong(temp / "huge.mp3");
    EXPECT_EQ(mp3.tags.at("title"), "Huge cover");
    EXPECT_EQ(mp3.coverCodec, AV_CODEC_ID_NONE);
}

// A song file that is a list of other files to join (or of segments, local or on a network) is
// opened as the one file it is and reads nothing else: here it fails as the broken song it is.
TEST(Mp3Converter, ASongThatNamesOtherFilesReadsNothingElse)
{
    TempFolder temp;
    ASSERT_EQ(MakeSong(temp / "real.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 0.5, {}}), "");
    const std::string list = temp.Write("list.flac", "ffconcat version 1.0\nfile 'real.flac'\n");
    const media::Mp3Converter converter;
    std::string reason;
    EXPECT_EQ(converter.Convert(list, temp / "list.mp3", {}, {}, reason), platform::kConversionFailed);
    EXPECT_FALSE(fs::exists(temp / "list.mp3"));
    EXPECT_EQ(converter.Probe(list).seconds, 0);
}

// A constant bitrate is kept; the manifest tells the settings apart.
TEST(Mp3Converter, ConstantBitrate)
{
    TempFolder temp;
    ASSERT_EQ(MakeSong(temp / "song.wav", {"wav", AV_CODEC_ID_PCM_S16LE, 44100, 2, 2.0, {}}), "");
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(temp / "song.wav", temp / "song.mp3", {192}, {}, reason), 0) << reason;
    EXPECT_EQ(ReadSong(temp / "song.mp3").bitRate, 192000);
    EXPECT_EQ(media::Mp3Settings {192}.Method(), "mp3 cbr 192");
    EXPECT_EQ(media::Mp3Settings {}.Method(), "mp3 vbr 2");
}

// The content decides, not the name; but a file that a name or a container claims for audio is a
// song, which fails with the decoder's reason when it cannot be decoded; only a file that reads
// and plainly holds something else holds no audio; one that cannot be read at all is unreadable.
// A stopped conversion leaves no file either.
TEST(Mp3Converter, ProbesByContentAndFailsCleanly)
{
    TempFolder temp;
    const std::string named = temp / "named.mp3";
    ASSERT_EQ(MakeSong(named, {"flac", AV_CODEC_ID_FLAC, 44100, 2, 0.5, {}}), "");
    const std::string text = temp.Write("notes.flac", "not audio at all, only words\n");
    const media::Mp3Converter converter;
    EXPECT_EQ(converter.Probe(named).content, media::Content::kOtherAudio);
    EXPECT_EQ(converter.Probe(text).content, media::Content::kOtherAudio);
    EXPECT_EQ(
        converter.Probe(temp.Write("notes.txt", "not audio at all, only words\n")).content, media::Content::kNotAudio);
    EXPECT_EQ(converter.Probe(temp.Write("empty.flac", "")).content, media::Content::kOtherAudio);
    std::string damaged = "fLaC";
    damaged.append(4000, '\x5a');
    EXPECT_EQ(converter.Probe(temp.Write("damaged.ogg.bin", damaged)).content, media::Content::kOtherAudio)
        << "a FLAC stream by its content, whatever its name";
    EXPECT_EQ(converter.Probe(temp.MakeFolder("folder.flac")).content, media::Content::kUnreadable);

    std::string reason;
    EXPECT_EQ(converter.Convert(text, temp / "out1.mp3", {}, {}, reason), platform::kConversionFailed);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(fs::exists(temp / "out1.mp3"));

    EXPECT_EQ(converter.Convert(
                  named, temp / "out2.mp3", {}, [] { return true; }, reason),
        EINTR);
    EXPECT_FALSE(fs::exists(temp / "out2.mp3"));
}

} // namespace

namespace {

// A song that decodes to no sound at all (a WAV cut after its header) gives no MP3: an MP3 of tags
// and no audio frames is no song any player takes.
TEST(Mp3Converter, NoSoundGivesNoMp3)
{
    TempFolder temp;
    const std::string song = temp / "silent.wav";
    ASSERT_EQ(MakeSong(song, {"wav", AV_CODEC_ID_PCM_S16LE, 44100, 2, 0.5, {}}), "");
    const size_t data = ReadWholeFile(song).find("data");
    ASSERT_NE(data, std::string::npos);
    fs::resize_file(song, data + 8); // the header, and not one sample
    const media::Mp3Converter converter;
    std::string reason;
    EXPECT_EQ(converter.Convert(song, temp / "silent.mp3", {}, {}, reason), platform::kConversionFailed);
    EXPECT_NE(reason.find("no sound"), std::string::npos) << reason;
    EXPECT_FALSE(fs::exists(temp / "silent.mp3"));
}

// A header that claims days for a file of a few kilobytes (a FLAC whose STREAMINFO counts 2^36
// samples) sizes the room by what the file can hold (no music is below 1 kbit/s), not by the claim.
TEST(Mp3Converter, DurationIsBoundedByTheFileSize)
{
    TempFolder temp;
    const std::string song = temp / "cut.flac";
    ASSERT_EQ(MakeSong(song, {"flac", AV_CODEC_ID_FLAC, 44100, 2, 0.5, {}}), "");
    std::string bytes = ReadWholeFile(song);
    ASSERT_EQ(bytes.substr(0, 4), "fLaC");
    bytes[21] = static_cast<char>(bytes[21] | 0x0f); // the total of samples: bits 28 to 63 of bytes 18 to 25
    bytes.replace(22, 4, "\xff\xff\xff\xff");
    std::ofstream(song, std::ios::binary | std::ios::trunc) << bytes;
    const double seconds = media::Mp3Converter().Probe(song).seconds;
    EXPECT_GT(seconds, 0.4);
    EXPECT_LE(seconds, static_cast<double>(bytes.size()) * 8 / 1000);
}

// A player's limits reach the encoder: a bitrate above its highest becomes that bitrate (VBR could
// go beyond it), a higher sample rate falls to its highest; the manifest's method names what
// differs from any player's settings, and nothing else, so that earlier copies still match.
TEST(Mp3Settings, PlayersLimitsReachTheEncoder)
{
    EXPECT_EQ(media::Mp3Settings::For(0, 320, 48000, 500, false, false).bitrateKbps, 0);
    EXPECT_EQ(media::Mp3Settings::For(0, 192, 48000, 500, false, false).bitrateKbps, 192);
    EXPECT_EQ(media::Mp3Settings::For(256, 192, 48000, 500, false, false).bitrateKbps, 192);
    EXPECT_EQ(media::Mp3Settings::For(128, 192, 48000, 500, false, false).bitrateKbps, 128);
    EXPECT_EQ(media::Mp3Settings::For(0, 320, 48000, 500, false, false).Method(), "mp3 vbr 2");
    EXPECT_EQ(media::Mp3Settings::For(0, 0, 22050, 0, true, true).Method(), "mp3 vbr 2 id3v1 cover 0 rate 22050 retag");

    TempFolder temp;
    ASSERT_EQ(MakeSong(temp / "song.wav", {"wav", AV_CODEC_ID_PCM_S16LE, 44100, 2, 0.5, {}}), "");
    std::string reason;
    const media::Mp3Settings low = media::Mp3Settings::For(0, 0, 22050, 0, false, false);
    ASSERT_EQ(media::Mp3Converter().Convert(temp / "song.wav", temp / "song.mp3", low, {}, reason), 0) << reason;
    EXPECT_EQ(ReadSong(temp / "song.mp3").rate, 22050);
}

// A duration from a song's header may be anything: the sizes it gives stay defined and bounded
// (a conversion beyond the largest count, or of a negative or no number, is undefined).
TEST(Mp3Settings, AnyDurationGivesABoundedSize)
{
    const media::Mp3Settings vbr {0};
    EXPECT_EQ(vbr.LikelyBytes(-5), 0U);
    EXPECT_EQ(vbr.LikelyBytes(std::nan("")), 0U);
    EXPECT_EQ(vbr.LikelyBytes(1e300), 1000000000000000000ULL);
    EXPECT_EQ(vbr.LikelyBytes(std::numeric_limits<double>::infinity()), 1000000000000000000ULL);
    EXPECT_EQ(vbr.MostBytes(10), 10U * 320 * 1000 / 8 + 256 * 1024);
}

} // namespace

namespace {

// Songs of every kind decoded as an Audio CD holds them: 44.1 kHz, 16 bits, two channels; as many
// samples as the song decodes to at that rate (an MP3's and an Ogg's gapless length), a channel of
// its own doubled at the same level.
TEST(Mp3Converter, DecodesForAnAudioCd)
{
    const TempFolder temp;
    struct Case
    {
        const char* name;
        SongSpec spec;
    };
    const std::vector<Case> cases = {
        {"a.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 1.0, {}}},
        {"b.wav", {"wav", AV_CODEC_ID_PCM_S16LE, 48000, 1, 1.0, {}}},
        {"c.ogg", {"ogg", AV_CODEC_ID_VORBIS, 96000, 2, 1.0, {}}},
        {"d.mp3", {"mp3", AV_CODEC_ID_MP3, 44100, 2, 1.0, {}}},
    };
    for (const Case& test : cases) {
        const std::string song = temp / test.name;
        ASSERT_EQ(MakeSong(song, test.spec), "") << test.name;
        std::string pcm;
        unsigned long long samples = 0;
        std::string reason;
        ASSERT_EQ(media::Mp3Converter().DecodeForCd(
                      song, {},
                      [&pcm](const char* bytes, size_t size) {
                          pcm.append(bytes, size);
                          return 0;
                      },
                      {}, samples, reason),
            0)
            << test.name << ": " << reason;
        EXPECT_EQ(pcm.size(), samples * 4) << test.name;
        // As long as the song decodes, at 44.1 kHz (within a sample of the resampling).
        const double expected = static_cast<double>(ReadSong(song).decodedSamples) * 44100 / test.spec.rate;
        EXPECT_NEAR(static_cast<double>(samples), expected, 1.0) << test.name;
        if (test.spec.channels == 1) {
            const auto* frames = reinterpret_cast<const int16_t*>(pcm.data());
            int loudest = 0;
            for (unsigned long long i = 0; i < samples; ++i) {
                EXPECT_EQ(frames[2 * i], frames[2 * i + 1]);
                loudest = std::max(loudest, std::abs(static_cast<int>(frames[2 * i])));
            }
            // The WAV's own samples, after its "data" chunk's header: its peak stays (resampled).
            const std::string wave = ReadWholeFile(song);
            const size_t data = wave.find("data") + 8;
            int sourcePeak = 0;
            for (size_t i = data; i + 1 < wave.size(); i += 2) {
                int16_t value = 0;
                std::memcpy(&value, wave.data() + i, 2);
                sourcePeak = std::max(sourcePeak, std::abs(static_cast<int>(value)));
            }
            EXPECT_NEAR(loudest, sourcePeak, sourcePeak / 20);
        }
    }
    std::string reason;
    unsigned long long samples = 0;
    EXPECT_EQ(media::Mp3Converter().DecodeForCd(
                  temp / "missing.flac", {}, [](const char*, size_t) { return 0; }, {}, samples, reason),
        platform::kConversionFailed);
}

} // namespace
