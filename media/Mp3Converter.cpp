#include "Mp3Converter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "AvObjects.h"
#include "CoverArt.h"
#include "LoudnessMeter.h"
#include "Mp3Retagger.h"
#include "SongTags.h"
#include "platform/FileError.h"

extern "C" {
#include <libavutil/base64.h>
}

namespace media {

namespace {

constexpr std::string_view kWritingTheMp3 = "writing the MP3";

// The sample rate of the copy: MP3 goes to 48 kHz (or the player's highest rate); higher rates
// fall to the rate they are a multiple of.
int RateFor(int rate, int highest)
{
    if (rate <= highest) {
        return rate;
    }
    return rate % 44100 == 0 && highest >= 44100 ? 44100 : highest;
}

// The rates libmp3lame takes; anything else is resampled to the next one up, or down to 48 kHz.
int SupportedRate(const AVCodec* encoder, int wanted)
{
    if (encoder->supported_samplerates == nullptr) {
        return wanted;
    }
    int best = 0;
    for (const int* rate = encoder->supported_samplerates; *rate != 0; ++rate) {
        if (*rate >= wanted && (best == 0 || *rate < best)) {
            best = *rate;
        }
    }
    return best != 0 ? best : 48000;
}

// Text in base64 as its bytes; empty where it is no base64.
std::string Base64Decoded(const std::string& text)
{
    std::string bytes(AV_BASE64_DECODE_SIZE(text.size()), '\0');
    const int size
        = av_base64_decode(reinterpret_cast<uint8_t*>(bytes.data()), text.c_str(), static_cast<int>(bytes.size()));
    bytes.resize(static_cast<size_t>(std::max(0, size)));
    return bytes;
}

// Demuxers that read other files or addresses than the song's own: lists of segments or of files
// to join, numbered pictures, session descriptions and scripts. A song that is such a list reads
// nothing else.
bool ReadsOtherFiles(std::string_view demuxer)
{
    static constexpr std::string_view kDemuxers[] = {"concat", "hls", "dash", "imf", "image2", "sdp", "rtsp", "rtp",
        "sap", "avisynth", "vapoursynth", "webm_dash_manifest"};
    return std::find(std::begin(kDemuxers), std::end(kDemuxers), demuxer) != std::end(kDemuxers);
}

// Every demuxer but those, as FFmpeg's format whitelist names them.
const std::string& SongFormats()
{
    static const std::string formats = [] {
        std::string list;
        void* position = nullptr;
        while (const AVInputFormat* format = av_demuxer_iterate(&position)) {
            std::string_view names(format->name);
            while (!names.empty()) {
                const size_t comma = std::min(names.find(','), names.size());
                if (!ReadsOtherFiles(names.substr(0, comma))) {
                    list.append(list.empty() ? "" : ",").append(names.substr(0, comma));
                }
                names.remove_prefix(std::min(comma + 1, names.size()));
            }
        }
        return list;
    }();
    return formats;
}

// The MP3 demuxer for a file that starts as an MP3 does (after its ID3v2 tag, an MPEG audio layer
// III frame), so that it is not offered to every demuxer in turn: most songs of a job are MP3s.
const AVInputFormat* LikelyMp3(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    unsigned char head[10] = {};
    if (!file.read(reinterpret_cast<char*>(head), sizeof head)) {
        return nullptr;
    }
    std::streamoff frame = 0;
    if (head[0] == 'I' && head[1] == 'D' && head[2] == '3' && ((head[6] | head[7] | head[8] | head[9]) & 0x80) == 0) {
        frame = 10 + (head[6] << 21 | head[7] << 14 | head[8] << 7 | head[9]) + ((head[5] & 0x10) != 0 ? 10 : 0);
        if (!file.seekg(frame) || !file.read(reinterpret_cast<char*>(head), 2)) {
            return nullptr;
        }
    }
    const bool layer3 = head[0] == 0xFF && (head[1] & 0xE0) == 0xE0 && (head[1] & 0x06) == 0x02;
    return layer3 ? av_find_input_format("mp3") : nullptr;
}

// One demuxer's try at the song, reading the file that is open already.
int OpenWith(AVIOContext* file, const std::string& path, const AVInputFormat* format, AVFormatContext*& opened)
{
    opened = avformat_alloc_context();
    if (opened == nullptr) {
        return AVERROR(ENOMEM);
    }
    opened->pb = file;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", SongFormats().c_str(), 0);
    const int error = avformat_open_input(&opened, path.c_str(), format, &options);
    av_dict_free(&options);
    return error;
}

// Opens a song as the one local file it is: through the file protocol alone, and by no demuxer
// that would read other files or addresses that its content names. The list of demuxers keeps out
// every one that does so today; the protocol list stays for one that a later FFmpeg adds. The file
// is opened here, so that where no demuxer takes it, what its reading met can still be told: a read
// of the file that failed is the system's error; a header that the file ends within (which FFmpeg
// calls EOF or EIO alike) is a song that ends early.
int OpenSong(const std::string& path, AVFormatContext*& opened)
{
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    AVIOContext* file = nullptr;
    int error = avio_open2(&file, path.c_str(), AVIO_FLAG_READ, nullptr, &options);
    av_dict_free(&options);
    if (error < 0) {
        return error;
    }
    error = OpenWith(file, path, LikelyMp3(path), opened);
    if (error == AVERROR_INVALIDDATA && opened == nullptr && avio_seek(file, 0, SEEK_SET) == 0) {
        // Not an MP3 after all: every demuxer is asked.
        error = OpenWith(file, path, nullptr, opened);
    }
    if (error >= 0) {
        opened->flags &= ~AVFMT_FLAG_CUSTOM_IO; // the file is closed with the song
        return error;
    }
    if (file->error < 0 && file->error != AVERROR_EOF) {
        error = file->error;
    } else if (error == AVERROR_EOF || (error == AVERROR(EIO) && avio_feof(file) != 0)) {
        error = kEndsEarly;
    }
    avio_closep(&file);
    return error;
}

// The streams' parameters, reading as far as needed; a picture larger than CoverArt allows is not
// decoded for them (a 10000 x 10000 cover in 16 bits takes almost a gigabyte).
int ReadStreamInfo(AVFormatContext& song)
{
    std::vector<AVDictionary*> options(song.nb_streams, nullptr);
    for (AVDictionary*& stream : options) {
        av_dict_set_int(&stream, "max_pixels", CoverArt::kMostDecodedPixels, 0);
    }
    const int error = avformat_find_stream_info(&song, options.data());
    for (AVDictionary*& stream : options) {
        av_dict_free(&stream);
    }
    return error;
}

// The kinds of a layout's channels in their order (AV_CHAN_*), as the loudness meter weighs them;
// a layout that names none (an unknown order) counts as the default one of as many channels.
std::vector<int> ChannelsOf(const AVChannelLayout& given)
{
    AVChannelLayout layout = {};
    if (av_channel_layout_copy(&layout, &given) < 0 || layout.nb_channels <= 0
        || layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int count = std::max(1, given.nb_channels);
        av_channel_layout_uninit(&layout);
        av_channel_layout_default(&layout, count);
    }
    std::vector<int> channels;
    for (int i = 0; i < layout.nb_channels; ++i) {
        channels.push_back(av_channel_layout_channel_from_index(&layout, static_cast<unsigned>(i)));
    }
    av_channel_layout_uninit(&layout);
    return channels;
}

// The song's title and artist for a disc's text, read as conversion reads its tags: of its
// container and of its audio stream (where Ogg keeps them), and of a WAV's ID3 chunk, which the
// demuxer leaves unread where the file has an INFO list too.
void NameSong(const AVFormatContext& input, int stream, SongContent& content)
{
    const AVDictionary* streamTags = stream >= 0 ? input.streams[stream]->metadata : nullptr;
    const SongTags tags = std::string_view(input.iformat->name) == "wav" && input.url != nullptr
        ? SongTags::OfWave(input.url, input.metadata, streamTags)
        : SongTags::Of(input.metadata, streamTags);
    const auto first = [&tags](const char* field) {
        const auto found = tags.Fields().find(field);
        return found == tags.Fields().end() || found->second.empty() ? std::string() : found->second.front();
    };
    content.title = first("TITLE");
    content.artist = first("ARTIST");
}

// Opens the song and the decoder of its audio stream: 0, or FFmpeg's error and the step that met it
// ("damaged" where the song ends before its header does).
int OpenDecoder(const std::string& song, InputUPtr& input, int& stream, CodecUPtr& decoder, const char*& step)
{
    AVFormatContext* opened = nullptr;
    step = "opening the song";
    if (const int error = OpenSong(song, opened); error < 0) {
        step = error == kEndsEarly ? "damaged" : step;
        return error;
    }
    input.reset(opened);
    step = "reading the song";
    if (const int error = ReadStreamInfo(*opened); error < 0) {
        const int truth = TrueError(opened, error);
        step = truth == kEndsEarly ? "damaged" : step;
        return truth;
    }
    const AVCodec* codec = nullptr;
    step = "finding its audio";
    stream = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0) {
        return stream;
    }
    step = "decoding";
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder) {
        return AVERROR(ENOMEM);
    }
    if (const int error = avcodec_parameters_to_context(decoder.get(), opened->streams[stream]->codecpar); error < 0) {
        return error;
    }
    return std::min(0, avcodec_open2(decoder.get(), codec, nullptr));
}

// The send and receive loops of the codec API: every packet of the song's audio stream decoded,
// each frame handed to take (0, or the error that ends the loop, as it is), and the decoder drained
// at the end. 0; EINTR when stop said so; or what fail makes of FFmpeg's error and the step that
// met it ("reading the song", "decoding", or "damaged" where the song ends early).
template <typename Take, typename FailWith>
int DecodeEachFrame(AVFormatContext& input, int stream, AVCodecContext& decoder, const std::function<bool()>& stop,
    Take take, FailWith fail)
{
    const PacketUPtr packet(av_packet_alloc());
    const FrameUPtr frame(av_frame_alloc());
    const auto failed = [&](const char* step, int error) {
        const int truth = TrueError(&input, error);
        return fail(truth == kEndsEarly ? "damaged" : step, truth);
    };
    const auto decode = [&](const AVPacket* given) {
        int error = avcodec_send_packet(&decoder, given);
        if (error < 0 && error != AVERROR_EOF) {
            return failed("decoding", error);
        }
        while ((error = avcodec_receive_frame(&decoder, frame.get())) >= 0) {
            const int taken = take(*frame);
            av_frame_unref(frame.get());
            if (taken != 0) {
                return taken;
            }
        }
        return error == AVERROR(EAGAIN) || error == AVERROR_EOF ? 0 : failed("decoding", error);
    };
    while (true) {
        if (stop && stop()) {
            return EINTR;
        }
        const int read = av_read_frame(&input, packet.get());
        if (read == AVERROR_EOF) {
            break;
        }
        if (read < 0) {
            return failed("reading the song", read);
        }
        const int error = packet->stream_index == stream ? decode(packet.get()) : 0;
        av_packet_unref(packet.get());
        if (error != 0) {
            return error;
        }
    }
    return decode(nullptr);
}

// The output file: an MP3 muxer writing to the destination, removed again unless Finish is called.
class OutputFile
{
public:
    OutputFile() = default;
    ~OutputFile()
    {
        if (m_context == nullptr) {
            return;
        }
        avio_closep(&m_context->pb);
        avformat_free_context(m_context);
        if (!m_finished) {
            std::remove(m_path.c_str());
        }
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int Open(const std::string& path)
    {
        m_path = path;
        int error = avformat_alloc_output_context2(&m_context, nullptr, "mp3", path.c_str());
        if (error < 0) {
            return error;
        }
        error = avio_open(&m_context->pb, path.c_str(), AVIO_FLAG_WRITE);
        return error < 0 ? error : 0;
    }
    AVFormatContext* Get() const { return m_context; }
    // Closes the file: 0, or the error that the last writes or the close met (a late write error
    // of the disk, a full disk); the file goes then.
    int Close() { return avio_closep(&m_context->pb); }
    void Finish() { m_finished = true; }

private:
    AVFormatContext* m_context = nullptr;
    std::string m_path;
    bool m_finished = false;
};

// The buffers in which a worker holds a song until it is measured: each thread's own.
std::vector<std::vector<uint8_t>>& HeldBuffers()
{
    thread_local std::vector<std::vector<uint8_t>> buffers;
    for (std::vector<uint8_t>& buffer : buffers) {
        buffer.clear();
    }
    return buffers;
}

// One song's conversion, from opening it to the trailer of its MP3.
class Conversion
{
public:
    Conversion(const Mp3Settings& settings, const std::function<bool()>& stop)
        : m_settings(settings)
        , m_stop(stop)
    { }

    int Run(const std::string& song, const std::string& destination, std::string& reason)
    {
        int error = OpenInput(song, reason);
        if (error == 0) {
            error = OpenOutput(destination, reason);
        }
        if (error == 0) {
            error = Transcode(reason);
        }
        // The trailer and the close write the last bytes: their errors are the MP3's, a full disk
        // among them, which ends the job as it does for copies.
        if (error == 0) {
            // A write error of the trailer shows again at the close; this check is for a muxer that
            // fails without writing.
            if (const int written = av_write_trailer(m_output.Get()); written < 0) {
                return Fail(kWritingTheMp3, written, reason);
            }
            if (const int written = WriteLastTag(); written < 0) {
                return Fail(kWritingTheMp3, written, reason);
            }
            if (const int closed = m_output.Close(); closed < 0) {
                return Fail(kWritingTheMp3, closed, reason);
            }
            m_output.Finish();
        }
        return error;
    }

private:
    // A full disk ends the job as it does for copies; anything else fails the song alone. Some FAT
    // drivers answer a write that finds no room with EPERM (or EIO): the system's error of writing
    // the MP3 goes to the job as it is, which tells a full disk by its free room.
    int Fail(std::string_view what, int error, std::string& reason)
    {
        reason = std::string(what) + ": " + ErrorText(error);
        if (error == AVERROR(ENOSPC) || error == AVERROR(EDQUOT)) {
            return AVUNERROR(error);
        }
        if (what == kWritingTheMp3 && (error == AVERROR(EPERM) || error == AVERROR(EIO))) {
            reason = std::string(what);
            return AVUNERROR(error);
        }
        return platform::kConversionFailed;
    }

    int OpenInput(const std::string& song, std::string& reason)
    {
        const char* step = "";
        const int error = OpenDecoder(song, m_input, m_stream, m_decoder, step);
        return error < 0 ? Fail(step, error, reason) : 0;
    }

    int OpenOutput(const std::string& destination, std::string& reason)
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MP3);
        if (encoder == nullptr) {
            reason = "this system's FFmpeg has no MP3 encoder";
            return platform::kConversionFailed;
        }
        if (const int error = m_output.Open(destination); error < 0) {
            return Fail("creating the MP3", error, reason);
        }
        m_encoder.reset(avcodec_alloc_context3(encoder));
        if (!m_encoder) {
            return Fail("encoding", AVERROR(ENOMEM), reason);
        }
        AVCodecContext* context = m_encoder.get();
        const int channels = std::min(2, m_decoder->ch_layout.nb_channels);
        av_channel_layout_default(&context->ch_layout, std::max(1, channels));
        context->sample_rate = SupportedRate(encoder, RateFor(m_decoder->sample_rate, m_settings.highestRate));
        context->sample_fmt = encoder->sample_fmts != nullptr ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16P;
        context->time_base = {1, context->sample_rate};
        if (m_settings.bitrateKbps > 0) {
            context->bit_rate = static_cast<int64_t>(m_settings.bitrateKbps) * 1000;
        } else {
            context->flags |= AV_CODEC_FLAG_QSCALE;
            context->global_quality = FF_QP2LAMBDA * Mp3Settings::kVbrQuality;
        }
        if (const int error = avcodec_open2(context, encoder, nullptr); error < 0) {
            return Fail("encoding", error, reason);
        }
        AVStream* stream = avformat_new_stream(m_output.Get(), nullptr);
        if (stream == nullptr) {
            return Fail("creating the MP3", AVERROR(ENOMEM), reason);
        }
        if (const int error = avcodec_parameters_from_context(stream->codecpar, context); error < 0) {
            return Fail("creating the MP3", error, reason);
        }
        stream->time_base = context->time_base;
        // The tag goes first, written by the tag library; the muxer writes the audio after it (with
        // the LAME header, whose place it records) and no tag of its own.
        const std::string tag = m_settings.id3v2 ? Tags().Id3v2(Cover()) : std::string();
        avio_write(
            m_output.Get()->pb, reinterpret_cast<const unsigned char*>(tag.data()), static_cast<int>(tag.size()));
        AVDictionary* options = nullptr;
        av_dict_set(&options, "id3v2_version", "0", 0);
        av_dict_set(&options, "write_id3v1", "0", 0);
        const int error = avformat_write_header(m_output.Get(), &options);
        av_dict_free(&options);
        if (error < 0) {
            return Fail(kWritingTheMp3, error, reason);
        }
        SwrContext* resampler = nullptr;
        if (const int made = swr_alloc_set_opts2(&resampler, &context->ch_layout, context->sample_fmt,
                context->sample_rate, &m_decoder->ch_layout, m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
            made < 0) {
            return Fail("resampling", made, reason);
        }
        m_resampler.reset(resampler);
        if (const int ready = swr_init(resampler); ready < 0) {
            return Fail("resampling", ready, reason);
        }
        m_fifo.reset(av_audio_fifo_alloc(context->sample_fmt, context->ch_layout.nb_channels, 4096));
        if (m_settings.level.decide) {
            m_meter.emplace(ChannelsOf(context->ch_layout), context->sample_rate, false, false);
        }
        return m_fifo && (!m_meter || m_meter->Ready()) ? 0 : Fail("encoding", AVERROR(ENOMEM), reason);
    }

    const SongTags& Tags()
    {
        if (!m_tags) {
            const AVDictionary* stream = m_input->streams[m_stream]->metadata;
            m_tags = std::string_view(m_input->iformat->name) == "wav"
                ? SongTags::OfWave(m_input->url, m_input->metadata, stream)
                : SongTags::Of(m_input->metadata, stream);
            m_tags->SetLevel(m_settings.level);
        }
        return *m_tags;
    }

    // The front cover as a JPEG for the tag: the song's picture, else a picture in its comments.
    std::string Cover()
    {
        if (m_settings.coverPixels <= 0) {
            return {};
        }
        std::optional<CoverArt> cover = CoverArt::Of(*m_input, m_settings.coverPixels);
        if (!cover && !Tags().CoverText().empty()) {
            cover = CoverArt::FromPicture(Base64Decoded(Tags().CoverText()), m_settings.coverPixels);
        }
        return cover ? cover->jpeg : std::string();
    }

    // Every frame of the audio stream decoded, resampled into the FIFO, and encoded a whole encoder
    // frame at a time; then each stage drained.
    int Transcode(std::string& reason)
    {
        const int decoded = DecodeEachFrame(
            *m_input, m_stream, *m_decoder, m_stop, [&](const AVFrame& frame) { return Take(frame, reason); },
            [&](const char* step, int failed) { return Fail(step, failed, reason); });
        // A decoder takes a frame cut short by a read error of the file for a damaged one: the
        // file's own error is the reason then.
        if (decoded != 0) {
            return decoded != EINTR && ReadError() < 0 ? Fail("reading the song", ReadError(), reason) : decoded;
        }
        // An MP3 of tags and no audio frames is no song any player takes.
        if (m_decodedSamples == 0) {
            reason = "decoding: it holds no sound";
            return platform::kConversionFailed;
        }
        if (const int error = Resample(nullptr, reason); error != 0) {
            return error;
        }
        if (m_meter) {
            DecideLevel();
            if (const int error = EncodeHeld(reason); error != 0) {
                return error;
            }
        }
        if (const int error = EncodeFromFifo(true, reason); error != 0) {
            return error;
        }
        return Encode(nullptr, reason);
    }

    // The error the song's file gave when it was last read, or 0.
    int ReadError() const
    {
        return m_input && m_input->pb != nullptr && m_input->pb->error < 0 ? m_input->pb->error : 0;
    }

    // A decoded frame resampled, and encoded unless the song is held until it is measured.
    int Take(const AVFrame& frame, std::string& reason)
    {
        m_decodedSamples += frame.nb_samples;
        if (const int resampled = Resample(&frame, reason); resampled != 0) {
            return resampled;
        }
        return m_meter ? 0 : EncodeFromFifo(false, reason);
    }

    // A decoded frame (or, with none, what the resampler still holds) into the FIFO.
    int Resample(const AVFrame* frame, std::string& reason)
    {
        const int inSamples = frame != nullptr ? frame->nb_samples : 0;
        const int room = swr_get_out_samples(m_resampler.get(), inSamples);
        if (room <= 0) {
            return 0;
        }
        uint8_t** buffer = nullptr;
        const int channels = m_encoder->ch_layout.nb_channels;
        if (const int error
            = av_samples_alloc_array_and_samples(&buffer, nullptr, channels, room, m_encoder->sample_fmt, 0);
            error < 0) {
            return Fail("resampling", error, reason);
        }
        const int converted = swr_convert(m_resampler.get(), buffer, room,
            frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
        int error = converted < 0 ? converted : 0;
        if (converted > 0 && m_meter) {
            Meter(*m_meter, buffer, converted);
            Hold(buffer, converted);
        } else if (converted > 0
            && av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void**>(buffer), converted) < converted) {
            error = AVERROR(ENOMEM);
        }
        av_freep(&buffer[0]);
        av_freep(&buffer);
        return error < 0 ? Fail("resampling", error, reason) : 0;
    }

    // The song's level raised or lowered, on the samples as the encoder takes them (planar). The
    // gain was chosen to keep the true peak below full scale; a sample that would still pass it is
    // held there.
    void ApplyGain(uint8_t** planes, int channels, int samples) const
    {
        const double factor = std::pow(10.0, m_level.gainDb / 20.0);
        const auto scale = [&](auto* plane, double lowest, double highest) {
            for (int i = 0; i < samples; ++i) {
                const double value = std::clamp(std::nearbyint(plane[i] * factor), lowest, highest);
                plane[i] = static_cast<std::remove_reference_t<decltype(plane[0])>>(value);
            }
        };
        for (int channel = 0; channel < channels; ++channel) {
            switch (m_encoder->sample_fmt) {
            case AV_SAMPLE_FMT_S32P: {
                // At 32 bits, the fraction a cast drops lies far below what the encoder hears.
                auto* plane = reinterpret_cast<int32_t*>(planes[channel]);
                for (int i = 0; i < samples; ++i) {
                    plane[i]
                        = static_cast<int32_t>(std::clamp(plane[i] * factor, double {INT32_MIN}, double {INT32_MAX}));
                }
                break;
            }
            case AV_SAMPLE_FMT_S16P:
                scale(reinterpret_cast<int16_t*>(planes[channel]), INT16_MIN, INT16_MAX);
                break;
            default: {
                auto* plane = reinterpret_cast<float*>(planes[channel]);
                for (int i = 0; i < samples; ++i) {
                    plane[i] = static_cast<float>(plane[i] * factor);
                }
                break;
            }
            }
        }
    }

    // Samples as the encoder takes them (planar), to the meter as it takes them (interleaved floats).
    void Meter(LoudnessMeter& meter, uint8_t** planes, int samples)
    {
        const int channels = m_encoder->ch_layout.nb_channels;
        m_interleaved.resize(static_cast<size_t>(samples) * static_cast<size_t>(channels));
        const auto interleave = [&](const auto* plane, int channel, float scale) {
            float* out = m_interleaved.data() + channel;
            for (int i = 0; i < samples; ++i, out += channels) {
                *out = static_cast<float>(plane[i]) * scale;
            }
        };
        for (int channel = 0; channel < channels; ++channel) {
            switch (m_encoder->sample_fmt) {
            case AV_SAMPLE_FMT_S32P:
                interleave(reinterpret_cast<const int32_t*>(planes[channel]), channel, 1.0F / 2147483648.0F);
                break;
            case AV_SAMPLE_FMT_S16P:
                interleave(reinterpret_cast<const int16_t*>(planes[channel]), channel, 1.0F / 32768.0F);
                break;
            default:
                interleave(reinterpret_cast<const float*>(planes[channel]), channel, 1.0F);
                break;
            }
        }
        meter.Add(m_interleaved.data(), static_cast<size_t>(samples));
    }

    // Resampled samples kept until the song is measured whole, each channel's in a buffer of the
    // worker's own, which keeps its room from song to song.
    void Hold(uint8_t** planes, int samples)
    {
        const size_t bytes
            = static_cast<size_t>(samples) * static_cast<size_t>(av_get_bytes_per_sample(m_encoder->sample_fmt));
        m_held.resize(static_cast<size_t>(m_encoder->ch_layout.nb_channels));
        for (size_t channel = 0; channel < m_held.size(); ++channel) {
            m_held[channel].insert(m_held[channel].end(), planes[channel], planes[channel] + bytes);
        }
        m_heldSamples += samples;
    }

    // The planes of what is held, from a sample on.
    std::vector<uint8_t*> HeldFrom(int sample)
    {
        const size_t offset
            = static_cast<size_t>(sample) * static_cast<size_t>(av_get_bytes_per_sample(m_encoder->sample_fmt));
        std::vector<uint8_t*> planes;
        for (std::vector<uint8_t>& plane : m_held) {
            planes.push_back(plane.data() + offset);
        }
        return planes;
    }

    // The song held whole is measured: its level is decided from that, with its true peak where the
    // decision asks for it, read from what is held.
    void DecideLevel()
    {
        Loudness loudness = m_meter->Result();
        if (m_settings.level.decide(loudness, m_level)) {
            LoudnessMeter peaks(ChannelsOf(m_encoder->ch_layout), m_encoder->sample_rate, true, false);
            constexpr int kPiece = 1 << 16;
            for (int at = 0; peaks.Ready() && at < m_heldSamples; at += kPiece) {
                Meter(peaks, HeldFrom(at).data(), std::min(kPiece, m_heldSamples - at));
            }
            loudness.truePeak = peaks.Result().truePeak;
            loudness.truePeakMeasured = peaks.Ready();
            m_settings.level.decide(loudness, m_level);
        }
    }

    // What is held, encoded with its gain a frame at a time, straight from where it is held.
    int EncodeHeld(std::string& reason)
    {
        const size_t bytesPerSample = static_cast<size_t>(av_get_bytes_per_sample(m_encoder->sample_fmt));
        for (int at = 0; at < m_heldSamples; at += FrameSize()) {
            const int samples = std::min(FrameSize(), m_heldSamples - at);
            const std::vector<uint8_t*> held = HeldFrom(at);
            const int error = EncodeFrame(samples, reason, [&](uint8_t** planes) {
                for (size_t channel = 0; channel < held.size(); ++channel) {
                    std::memcpy(planes[channel], held[channel], static_cast<size_t>(samples) * bytesPerSample);
                }
            });
            if (error != 0) {
                return error;
            }
        }
        for (std::vector<uint8_t>& plane : m_held) {
            plane.clear();
        }
        return 0;
    }

    int FrameSize() const { return m_encoder->frame_size > 0 ? m_encoder->frame_size : 1152; }

    // Whole encoder frames from the FIFO; at the end also the last, shorter one.
    int EncodeFromFifo(bool atEnd, std::string& reason)
    {
        while (av_audio_fifo_size(m_fifo.get()) >= FrameSize() || (atEnd && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int samples = std::min(FrameSize(), av_audio_fifo_size(m_fifo.get()));
            const int error = EncodeFrame(samples, reason,
                [&](uint8_t** planes) { av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void**>(planes), samples); });
            if (error != 0) {
                return error;
            }
        }
        return 0;
    }

    // One encoder frame of samples, which fill puts into its planes; the gain applied.
    template <typename Fill>
    int EncodeFrame(int samples, std::string& reason, Fill fill)
    {
        const FrameUPtr frame(av_frame_alloc());
        frame->nb_samples = samples;
        av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = m_encoder->sample_rate;
        if (const int error = av_frame_get_buffer(frame.get(), 0); error < 0) {
            return Fail("encoding", error, reason);
        }
        fill(frame->data);
        if (m_level.gainDb != 0) {
            ApplyGain(frame->data, m_encoder->ch_layout.nb_channels, samples);
        }
        frame->pts = m_samplesEncoded;
        m_samplesEncoded += samples;
        return Encode(frame.get(), reason);
    }

    int Encode(const AVFrame* frame, std::string& reason)
    {
        int error = avcodec_send_frame(m_encoder.get(), frame);
        if (error < 0 && error != AVERROR_EOF) {
            return Fail("encoding", error, reason);
        }
        const PacketUPtr packet(av_packet_alloc());
        while ((error = avcodec_receive_packet(m_encoder.get(), packet.get())) >= 0) {
            packet->stream_index = 0;
            av_packet_rescale_ts(packet.get(), m_encoder->time_base, m_output.Get()->streams[0]->time_base);
            if (const int written = av_interleaved_write_frame(m_output.Get(), packet.get()); written < 0) {
                return Fail(kWritingTheMp3, written, reason);
            }
        }
        return error == AVERROR(EAGAIN) || error == AVERROR_EOF ? 0 : Fail("encoding", error, reason);
    }

    // The ID3v1 tag closes the file, after the last audio frame.
    int WriteLastTag()
    {
        const std::string tag = Tags().Id3v1();
        if (tag.empty()) {
            return 0;
        }
        AVIOContext* file = m_output.Get()->pb;
        const int64_t end = avio_size(file);
        if (end < 0 || avio_seek(file, end, SEEK_SET) < 0) {
            return end < 0 ? static_cast<int>(end) : AVERROR(EIO);
        }
        avio_write(file, reinterpret_cast<const unsigned char*>(tag.data()), static_cast<int>(tag.size()));
        avio_flush(file);
        return file->error;
    }

    const Mp3Settings& m_settings;
    SongLevel m_level = m_settings.level; // as decided, where it is decided from the song's loudness
    const std::function<bool()>& m_stop;
    std::optional<SongTags> m_tags;
    InputUPtr m_input;
    int m_stream = -1;
    long long m_decodedSamples = 0;
    CodecUPtr m_decoder;
    CodecUPtr m_encoder;
    ResamplerUPtr m_resampler;
    FifoUPtr m_fifo;
    int64_t m_samplesEncoded = 0;
    std::optional<LoudnessMeter> m_meter; // where the level is decided from the song's loudness
    std::vector<float> m_interleaved;
    // The song held until it is measured, in the worker's buffers (their room is kept for its next
    // song: a song's pages are not asked of the system again).
    std::vector<std::vector<uint8_t>>& m_held = HeldBuffers();
    int m_heldSamples = 0;
    OutputFile m_output; // last: the file is closed (and removed when unfinished) first
};

// One song decoded whole and handed on in interleaved samples of one format: at its own rate and
// with its own channels, or at a rate and in a layout given (resampled, mixed down or up).
class InterleavedSong
{
public:
    // Takes samples, frames of them (all channels' samples of one instant): 0, or an error that
    // ends the decoding, as it is.
    using Take = std::function<int(const uint8_t* samples, int frames)>;

    InterleavedSong(AVSampleFormat format, const std::function<bool()>& stop)
        : m_format(format)
        , m_stop(stop)
    { }

    // Opens the song; rate 0 keeps the song's own rate, channels 0 its own layout. 0, or
    // kConversionFailed with the reason.
    int Open(const std::string& song, int rate, int channels, std::string& reason)
    {
        const char* step = "";
        if (const int error = OpenDecoder(song, m_input, m_stream, m_decoder, step); error < 0) {
            return Fail(step, error, reason);
        }
        m_channels = channels > 0 ? std::vector<int>(static_cast<size_t>(channels)) : ChannelsOf(m_decoder->ch_layout);
        AVChannelLayout layout = {};
        av_channel_layout_default(&layout, static_cast<int>(m_channels.size()));
        if (channels == 0 && m_decoder->ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
            av_channel_layout_uninit(&layout);
            av_channel_layout_copy(&layout, &m_decoder->ch_layout);
        }
        m_rate = rate > 0 ? rate : m_decoder->sample_rate;
        SwrContext* resampler = nullptr;
        const int made = swr_alloc_set_opts2(&resampler, &layout, m_format, m_rate, &m_decoder->ch_layout,
            m_decoder->sample_fmt, m_decoder->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&layout);
        m_resampler.reset(resampler);
        // A song of one channel is heard the same on both: its channel doubled, not at half power
        // as the resampler mixes a centre channel into two.
        if (made >= 0 && m_decoder->ch_layout.nb_channels == 1 && m_channels.size() == 2) {
            const double both[2] = {1.0, 1.0};
            swr_set_matrix(resampler, both, 1);
        }
        if (made < 0 || swr_init(resampler) < 0) {
            return Fail("decoding", made < 0 ? made : AVERROR(EINVAL), reason);
        }
        return 0;
    }

    // The kinds of the channels handed on (AV_CHAN_*), and their rate.
    const std::vector<int>& Channels() const { return m_channels; }
    int Rate() const { return m_rate; }
    // The song's length as its container tells it; 0 where it does not.
    double Seconds() const
    {
        return m_input && m_input->duration > 0 ? static_cast<double>(m_input->duration) / AV_TIME_BASE : 0;
    }

    // Every sample of the song to take, the resampler drained at the end: 0, EINTR when stop said
    // so, kConversionFailed with the reason, or take's error.
    int Run(const Take& take, std::string& reason)
    {
        const int error = DecodeEachFrame(
            *m_input, m_stream, *m_decoder, m_stop, [&](const AVFrame& frame) { return Convert(&frame, take, reason); },
            [&](const char* step, int failed) { return Fail(step, failed, reason); });
        return error != 0 ? error : Convert(nullptr, take, reason);
    }

private:
    static int Fail(const std::string& what, int error, std::string& reason)
    {
        reason = what + ": " + ErrorText(error);
        return platform::kConversionFailed;
    }

    // A decoded frame (or, with none, what the resampler still holds) to take.
    int Convert(const AVFrame* frame, const Take& take, std::string& reason)
    {
        const int inSamples = frame != nullptr ? frame->nb_samples : 0;
        const int room = swr_get_out_samples(m_resampler.get(), inSamples);
        if (room <= 0) {
            return 0;
        }
        m_samples.resize(
            static_cast<size_t>(room) * m_channels.size() * static_cast<size_t>(av_get_bytes_per_sample(m_format)));
        uint8_t* out = m_samples.data();
        const int converted = swr_convert(m_resampler.get(), &out, room,
            frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
        if (converted < 0) {
            return Fail("decoding", converted, reason);
        }
        return converted > 0 ? take(m_samples.data(), converted) : 0;
    }

    const AVSampleFormat m_format;
    const std::function<bool()>& m_stop;
    InputUPtr m_input;
    int m_stream = -1;
    CodecUPtr m_decoder;
    ResamplerUPtr m_resampler;
    std::vector<int> m_channels;
    int m_rate = 0;
    std::vector<uint8_t> m_samples;
};

// The audio stream whose codec and duration the container's header named, or -1.
int HeaderAudioStream(const AVFormatContext& song)
{
    for (unsigned i = 0; i < song.nb_streams; ++i) {
        const AVStream& stream = *song.streams[i];
        if (stream.codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream.codecpar->codec_id != AV_CODEC_ID_NONE
            && stream.duration > 0 && stream.duration != AV_NOPTS_VALUE) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Below any codec's rate for music (Opus and HE-AAC go to 6 kbit/s, speech codecs to 2).
constexpr double kLowestBitsPerSecond = 1000;

// An error of the system (no permission, a read error of the disk), not of the file's content.
bool IsSystemError(int error)
{
    return error < 0 && -error < 4096;
}

// The error number of a system error that FFmpeg met reading the file itself (a disk's read error,
// no permission), not one it gives for what the file holds; 0 for any other.
int ReadFailure(int error)
{
    if (!IsSystemError(error)) {
        return 0;
    }
    const int number = AVUNERROR(error);
    return number == EINVAL || number == ENOSYS || number == EAGAIN || number == ENOMEM || number == ERANGE ? 0
                                                                                                            : number;
}

// Names that players take for audio: a file so named that no decoder reads is a broken song.
bool NameClaimsAudio(const std::string& path)
{
    static constexpr std::string_view kExtensions[]
        = {"flac", "ogg", "oga", "opus", "m4a", "m4b", "mp4", "aac", "alac", "wav", "wave", "aif", "aiff", "aifc", "wv",
            "ape", "wma", "asf", "mpc", "tta", "dsf", "dff", "mka", "mp2", "mp3", "ac3", "spx"};
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
        return false;
    }
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return std::find(std::begin(kExtensions), std::end(kExtensions), extension) != std::end(kExtensions);
}

// A file that starts as an audio container does (FLAC, Ogg, WAV, AIFF, APE, WavPack, Musepack,
// TTA, DSD, WMA), whatever follows: a damaged song, not a file of something else.
bool ContentClaimsAudio(const std::string& path)
{
    char head[16] = {};
    std::ifstream file(path, std::ios::binary);
    file.read(head, sizeof head);
    const std::string_view start(head, static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())));
    const auto at = [&start](size_t offset, std::string_view magic) {
        return start.size() >= offset + magic.size() && start.substr(offset, magic.size()) == magic;
    };
    static constexpr std::string_view kAsfHeader("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8);
    return at(0, "fLaC") || at(0, "OggS") || (at(0, "RIFF") && at(8, "WAVE")) || (at(0, "FORM") && at(8, "AIF"))
        || at(0, "MAC ") || at(0, "wvpk") || at(0, "MPCK") || at(0, "MP+") || at(0, "TTA1") || at(0, "DSD ")
        || at(0, kAsfHeader);
}

// Containers that hold audio and nothing else a user would copy: a file of theirs without
// readable audio is a broken song.
bool IsAudioContainer(const AVInputFormat& format)
{
    static constexpr std::string_view kFormats[] = {"flac", "ogg", "wav", "w64", "aiff", "ape", "wv", "asf", "mpc",
        "mpc8", "tta", "dsf", "mp3", "aac", "ac3", "eac3"};
    return std::find(std::begin(kFormats), std::end(kFormats), std::string_view(format.name)) != std::end(kFormats);
}

// FFmpeg's own log would write over the program's output; failures come back as reasons.
void QuietLog()
{
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

} // namespace

Mp3Converter::Mp3Converter()
{
    QuietLog();
    SongTags::FillTagLibTables();
}

SongContent Mp3Converter::Probe(const std::string& path) const
{
    SongContent content;
    // An empty file is no song, whatever a demuxer makes of it: one whose name claims audio fails
    // in its conversion.
    std::error_code sizeError;
    const uintmax_t bytes = std::filesystem::file_size(path, sizeError);
    if (bytes == 0 && !sizeError) {
        content.content = NameClaimsAudio(path) ? Content::kOtherAudio : Content::kNotAudio;
        return content;
    }
    AVFormatContext* opened = nullptr;
    if (const int error = OpenSong(path, opened); error < 0) {
        content.content = IsSystemError(error)                  ? Content::kUnreadable
            : NameClaimsAudio(path) || ContentClaimsAudio(path) ? Content::kOtherAudio
                                                                : Content::kNotAudio;
        content.error = ReadFailure(error);
        return content;
    }
    const InputUPtr input(opened);
    // Audio that the decoders cannot read is a song that fails, not a file that holds no audio.
    const bool claimsAudio = NameClaimsAudio(path) || IsAudioContainer(*opened->iformat);
    content.content = claimsAudio ? Content::kOtherAudio : Content::kNotAudio;
    // Most containers name the codec and the duration in their header (FLAC, WAV, MP4, Ogg); only
    // the others are read further, which decodes some of their frames and their pictures (a large
    // PNG cover costs more than all the rest).
    int stream = HeaderAudioStream(*opened);
    // An MP3 without a duration in its header (no Xing or VBRI frame) is copied, not decoded: its
    // length is guessed from its size at 128 kbps, not read from all its frames.
    if (stream < 0 && std::string_view(opened->iformat->name) == "mp3" && opened->nb_streams > 0
        && opened->streams[0]->codecpar->codec_id == AV_CODEC_ID_MP3 && !sizeError) {
        content.content = Content::kMp3;
        content.seconds = static_cast<double>(bytes) * 8 / 128000;
        NameSong(*opened, 0, content);
        return content;
    }
    if (stream >= 0) {
        const AVStream& audio = *opened->streams[stream];
        content.seconds = static_cast<double>(audio.duration) * av_q2d(audio.time_base);
    } else {
        if (const int failed = ReadStreamInfo(*opened); failed < 0) {
            const int error = TrueError(opened, failed);
            content.content = IsSystemError(error) ? Content::kUnreadable : content.content;
            content.error = ReadFailure(error);
            return content;
        }
        stream = av_find_best_stream(opened, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) {
            return content;
        }
        content.seconds = opened->duration > 0 ? static_cast<double>(opened->duration) / AV_TIME_BASE : 0;
    }
    const bool mp3 = opened->streams[stream]->codecpar->codec_id == AV_CODEC_ID_MP3
        && std::string_view(opened->iformat->name) == "mp3";
    content.content = mp3 ? Content::kMp3 : Content::kOtherAudio;
    NameSong(*opened, stream, content);
    // A header may claim hours that the file cannot hold (the first 80 KB of an audiobook): no
    // audio is smaller than its lowest bitrate allows, so the duration that sizes the room is
    // bounded by the file's size.
    if (!sizeError) {
        content.seconds = std::min(content.seconds, static_cast<double>(bytes) * 8 / kLowestBitsPerSecond);
    }
    return content;
}

int Mp3Converter::Convert(const std::string& song, const std::string& destination, const Mp3Settings& settings,
    const std::function<bool()>& stop, std::string& reason) const
{
    Conversion conversion(settings, stop);
    return conversion.Run(song, destination, reason);
}

int Mp3Converter::Retag(
    const std::string& song, const Mp3Settings& settings, Retagging& retagging, std::string& reason) const
{
    return Mp3Retagger::Plan(song, settings, retagging, reason);
}

int Mp3Converter::Measure(const std::string& song, bool truePeak, const std::function<bool()>& stop, Loudness& loudness,
    std::string& reason) const
{
    InterleavedSong decoded(AV_SAMPLE_FMT_FLT, stop);
    if (const int error = decoded.Open(song, 0, 0, reason); error != 0) {
        return error;
    }
    LoudnessMeter meter(decoded.Channels(), decoded.Rate(), truePeak, true);
    if (!meter.Ready()) {
        reason = "measuring: " + ErrorText(AVERROR(ENOMEM));
        return platform::kConversionFailed;
    }
    const int error = decoded.Run(
        [&meter](const uint8_t* samples, int frames) {
            meter.Add(reinterpret_cast<const float*>(samples), static_cast<size_t>(frames));
            return 0;
        },
        reason);
    if (error == 0) {
        loudness = meter.Result();
    }
    return error;
}

namespace {

// Samples of 1.0 at full scale as a CD's 16-bit ones, raised or lowered by gain, each rounded and
// kept within what 16 bits hold.
void ToCdSamples(const float* samples, size_t count, float gain, std::vector<int16_t>& out)
{
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const float scaled = std::clamp(samples[i] * gain * 32768.0F, -32768.0F, 32767.0F);
        out[i] = static_cast<int16_t>(std::lrintf(scaled));
    }
}

// Samples held as they are decoded, measured on a thread of their own as they come, which takes a
// core that a song decoded alone leaves idle. Where more come than the room held for them, the
// thread ends first and the rest is measured as it comes.
class HeldMeasure
{
public:
    HeldMeasure(LoudnessMeter& meter, std::vector<float>& held)
        : m_meter(meter)
        , m_held(held)
        , m_base(held.data())
        , m_thread([this] { Measure(); })
    { }
    ~HeldMeasure() { Finish(); }
    HeldMeasure(const HeldMeasure&) = delete;
    HeldMeasure& operator=(const HeldMeasure&) = delete;

    void Append(const float* samples, size_t count)
    {
        if (m_held.size() + count > m_held.capacity() && m_thread.joinable()) {
            Finish(); // the samples are about to move: measured here from now on
        }
        m_held.insert(m_held.end(), samples, samples + count);
        if (m_thread.joinable()) {
            const std::lock_guard lock(m_mutex);
            m_published = m_held.size();
            m_changed.notify_one();
        } else {
            m_meter.Add(samples, count / 2);
            m_measured = m_held.size();
        }
    }

    // Every sample held so far measured, and the thread gone.
    void Finish()
    {
        if (!m_thread.joinable()) {
            return;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_finished = true;
            m_changed.notify_one();
        }
        m_thread.join();
    }

private:
    void Measure()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [this] { return m_published > m_measured || m_finished; });
            const size_t published = m_published;
            if (published == m_measured && m_finished) {
                return;
            }
            lock.unlock();
            m_meter.Add(m_base + m_measured, (published - m_measured) / 2);
            lock.lock();
            m_measured = published;
        }
    }

    LoudnessMeter& m_meter;
    std::vector<float>& m_held;
    const float* m_base; // where the held samples stay while the thread measures them
    std::mutex m_mutex;
    std::condition_variable m_changed;
    size_t m_published = 0;
    size_t m_measured = 0;
    bool m_finished = false;
    std::thread m_thread; // last: it starts once the rest stands
};

// The held samples measured (with their true peak where asked), as the disc will hold them.
Loudness MeasureHeld(const std::vector<float>& held, bool truePeak)
{
    LoudnessMeter meter({AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}, SongConverter::kCdRate, truePeak, false);
    meter.Add(held.data(), held.size() / 2);
    return meter.Result();
}

} // namespace

int Mp3Converter::DecodeForCd(const std::string& song, const SongLevel& level,
    const std::function<int(const char*, size_t)>& write, const std::function<bool()>& stop,
    unsigned long long& samples, std::string& reason) const
{
    samples = 0;
    if (!level.ChangesAudio()) {
        InterleavedSong decoded(AV_SAMPLE_FMT_S16, stop);
        if (const int error = decoded.Open(song, kCdRate, 2, reason); error != 0) {
            return error;
        }
        return decoded.Run(
            [&](const uint8_t* bytes, int frames) {
                samples += static_cast<unsigned long long>(frames);
                return write(reinterpret_cast<const char*>(bytes), static_cast<size_t>(frames) * 4);
            },
            reason);
    }
    // With a gain: decoded once as floats, which keep what lies above full scale until the gain
    // brings it down; with a gain to decide, held whole and measured first.
    InterleavedSong decoded(AV_SAMPLE_FMT_FLT, stop);
    if (const int error = decoded.Open(song, kCdRate, 2, reason); error != 0) {
        return error;
    }
    SongLevel decided = level;
    std::vector<float> held;
    std::vector<int16_t> out;
    float gain = static_cast<float>(std::pow(10.0, level.gainDb / 20));
    LoudnessMeter meter({AV_CHAN_FRONT_LEFT, AV_CHAN_FRONT_RIGHT}, kCdRate, false, false);
    if (level.decide) {
        // Held whole: room for the length the song tells, so that the samples stay where they are
        // while a thread of their own measures them as they come (the true peak, which costs as
        // much again, only where asked after).
        held.reserve(static_cast<size_t>(std::min(decoded.Seconds(), 4.0 * 3600) * kCdRate * 2 * 1.01) + 4096);
    }
    std::optional<HeldMeasure> measuring;
    if (level.decide) {
        measuring.emplace(meter, held);
    }
    const int error = decoded.Run(
        [&](const uint8_t* bytes, int frames) {
            const auto* floats = reinterpret_cast<const float*>(bytes);
            if (measuring) {
                measuring->Append(floats, static_cast<size_t>(frames) * 2);
                return 0;
            }
            samples += static_cast<unsigned long long>(frames);
            ToCdSamples(floats, static_cast<size_t>(frames) * 2, gain, out);
            return write(reinterpret_cast<const char*>(out.data()), out.size() * 2);
        },
        reason);
    if (measuring) {
        measuring->Finish();
    }
    if (error != 0 || !level.decide) {
        return error;
    }
    if (level.decide(meter.Result(), decided)) {
        level.decide(MeasureHeld(held, true), decided);
    }
    gain = static_cast<float>(std::pow(10.0, decided.gainDb / 20));
    constexpr size_t kPiece = 1 << 16; // samples written at a time
    for (size_t at = 0; at < held.size(); at += kPiece) {
        if (stop()) {
            return EINTR;
        }
        ToCdSamples(held.data() + at, std::min(kPiece, held.size() - at), gain, out);
        if (const int failed = write(reinterpret_cast<const char*>(out.data()), out.size() * 2); failed != 0) {
            return failed;
        }
    }
    samples = held.size() / 2;
    return 0;
}

TagFacts Mp3Converter::Tags(const std::string& mp3) const
{
    return Mp3Retagger::Facts(mp3);
}

} // namespace media
