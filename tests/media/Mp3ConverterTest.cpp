#include "media/Mp3Converter.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/FileError.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

void PutLittleEndian(std::string& bytes, uint32_t value, int size)
{
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
    }
}

// A WAV file of 16-bit samples: a tone on every channel, and, when given, a title and an artist
// in its LIST INFO chunk.
std::string Wav(int rate, int channels, double seconds, const std::string& title = {}, const std::string& artist = {})
{
    const auto frames = static_cast<uint32_t>(rate * seconds);
    std::string samples;
    for (uint32_t frame = 0; frame < frames; ++frame) {
        const double value = std::sin(2 * M_PI * 440.0 * frame / rate) * 12000;
        for (int channel = 0; channel < channels; ++channel) {
            PutLittleEndian(samples, static_cast<uint32_t>(static_cast<int16_t>(value)), 2);
        }
    }
    std::string info;
    for (const auto& [id, text] : {std::pair {"INAM", title}, std::pair {"IART", artist}}) {
        if (text.empty()) {
            continue;
        }
        std::string value = text + '\0';
        if (value.size() % 2 != 0) {
            value.push_back('\0');
        }
        info.append(id);
        PutLittleEndian(info, static_cast<uint32_t>(value.size()), 4);
        info.append(value);
    }
    std::string list;
    if (!info.empty()) {
        list = "LIST";
        PutLittleEndian(list, static_cast<uint32_t>(info.size() + 4), 4);
        list += "INFO" + info;
    }
    std::string format = "fmt ";
    PutLittleEndian(format, 16, 4);
    PutLittleEndian(format, 1, 2); // PCM
    PutLittleEndian(format, static_cast<uint32_t>(channels), 2);
    PutLittleEndian(format, static_cast<uint32_t>(rate), 4);
    PutLittleEndian(format, static_cast<uint32_t>(rate * channels * 2), 4);
    PutLittleEndian(format, static_cast<uint32_t>(channels * 2), 2);
    PutLittleEndian(format, 16, 2);
    std::string data = "data";
    PutLittleEndian(data, static_cast<uint32_t>(samples.size()), 4);
    data += samples;
    std::string body = "WAVE" + format + list + data;
    std::string file = "RIFF";
    PutLittleEndian(file, static_cast<uint32_t>(body.size()), 4);
    return file + body;
}

// What FFmpeg reads back of a converted file.
struct Converted
{
    std::string format;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int rate = 0;
    int channels = 0;
    double seconds = 0;
    int64_t bitRate = 0;
    std::string title;
    std::string artist;
};

Converted ReadBack(const std::string& path)
{
    Converted result;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return result;
    }
    avformat_find_stream_info(input, nullptr);
    result.format = input->iformat->name;
    if (input->nb_streams > 0) {
        const AVCodecParameters* audio = input->streams[0]->codecpar;
        result.codec = audio->codec_id;
        result.rate = audio->sample_rate;
        result.channels = audio->ch_layout.nb_channels;
        result.bitRate = audio->bit_rate;
    }
    result.seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    for (const auto& [key, field] : {std::pair {"title", &result.title}, std::pair {"artist", &result.artist}}) {
        if (const AVDictionaryEntry* entry = av_dict_get(input->metadata, key, nullptr, 0)) {
            *field = entry->value;
        }
    }
    avformat_close_input(&input);
    return result;
}

struct RateCase
{
    const char* name;
    int rate;
    int channels;
    int expectedRate;
    int expectedChannels;
};

class Mp3Rates : public ::testing::TestWithParam<RateCase>
{
};

// At most 48 kHz and two channels: higher rates fall to the rate they are a multiple of, more
// channels are mixed down; the length stays.
TEST_P(Mp3Rates, ConvertsToWhatPlayersTake)
{
    TempFolder temp;
    const RateCase& c = GetParam();
    const std::string song = temp.Write("song.wav", Wav(c.rate, c.channels, 1.5));
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(song, temp / "song.mp3", {}, {}, reason), 0) << reason;
    const Converted mp3 = ReadBack(temp / "song.mp3");
    EXPECT_EQ(mp3.format, "mp3");
    EXPECT_EQ(mp3.codec, AV_CODEC_ID_MP3);
    EXPECT_EQ(mp3.rate, c.expectedRate);
    EXPECT_EQ(mp3.channels, c.expectedChannels);
    EXPECT_NEAR(mp3.seconds, 1.5, 0.1);
    EXPECT_EQ(media::Mp3Converter().Probe(temp / "song.mp3").content, media::Content::kMp3);
    // The VBR header with the encoder's delay and padding, which gapless players read.
    const std::string bytes = ReadWholeFile(temp / "song.mp3");
    EXPECT_NE(bytes.find("Xing"), std::string::npos);
    EXPECT_NE(bytes.find("LAME"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, Mp3Rates,
    ::testing::Values(RateCase {"cd", 44100, 2, 44100, 2}, RateCase {"hires_96k_surround", 96000, 6, 48000, 2},
        RateCase {"hires_88k_mono", 88200, 1, 44100, 1}, RateCase {"hires_192k", 192000, 2, 48000, 2},
        RateCase {"low_rate", 22050, 1, 22050, 1}),
    CaseName());

// Tags go over as ID3v2.3 at the start and ID3v1 at the end; a constant bitrate is kept.
TEST(Mp3Converter, TagsAndConstantBitrate)
{
    TempFolder temp;
    const std::string song = temp.Write("tagged.wav", Wav(44100, 2, 2, "Road Song", "The Band"));
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(song, temp / "tagged.mp3", {192}, {}, reason), 0) << reason;
    const std::string bytes = ReadWholeFile(temp / "tagged.mp3");
    EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x03", 4));
    ASSERT_GT(bytes.size(), 128U);
    EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
    EXPECT_NE(bytes.find("Road Song", bytes.size() - 128), std::string::npos);
    const Converted mp3 = ReadBack(temp / "tagged.mp3");
    EXPECT_EQ(mp3.title, "Road Song");
    EXPECT_EQ(mp3.artist, "The Band");
    EXPECT_EQ(mp3.bitRate, 192000);
    EXPECT_EQ(media::Mp3Settings {192}.Method(), "mp3 cbr 192");
    EXPECT_EQ(media::Mp3Settings {}.Method(), "mp3 vbr 2");
    EXPECT_GE(media::Mp3Settings {}.MostBytes(2), fs::file_size(temp / "tagged.mp3"));
}

// The content decides, not the name; a song that cannot be decoded fails alone, with the
// decoder's reason, and a stopped conversion leaves no file either.
TEST(Mp3Converter, ProbesByContentAndFailsCleanly)
{
    TempFolder temp;
    const std::string wav = temp.Write("named.flac", Wav(44100, 2, 0.5));
    const std::string text = temp.Write("notes.mp3", "not audio at all, only words\n");
    EXPECT_EQ(media::Mp3Converter().Probe(wav).content, media::Content::kOtherAudio);
    EXPECT_NEAR(media::Mp3Converter().Probe(wav).seconds, 0.5, 0.05);
    EXPECT_EQ(media::Mp3Converter().Probe(text).content, media::Content::kNotAudio);

    std::string reason;
    EXPECT_EQ(media::Mp3Converter().Convert(text, temp / "out1.mp3", {}, {}, reason), platform::kConversionFailed);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(fs::exists(temp / "out1.mp3"));

    EXPECT_EQ(media::Mp3Converter().Convert(
                  wav, temp / "out2.mp3", {}, [] { return true; }, reason),
        EINTR);
    EXPECT_FALSE(fs::exists(temp / "out2.mp3"));
}

} // namespace
