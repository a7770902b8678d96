/*
 * Makes small audio files with a known sine tone through FFmpeg, and reads such files back into
 * plain values that can be compared. Writing sets up muxer, encoder and streams, writes the
 * header, sends the optional cover as one packet, then feeds tone frames through the encoder to
 * the muxer before draining it and writing the trailer. Reading takes the container's own figures
 * first and then decodes the audio to count its samples. Failures while writing come back as text,
 * and the FFmpeg objects are held by owning pointers, so early returns free them.
 */
#include "AudioMaker.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

// One deleter serves the four FFmpeg types by overload. std::unique_ptr does not call it for null,
// so the format overload may use its pointer unchecked.
struct Freer
{
    void operator()(AVFormatContext* c) const
    {
        // avformat_free_context does not close the output file, so it is closed here first. Muxers
        // flagged AVFMT_NOFILE do their own input and output, and pb is not theirs to close.
        if (c->pb != nullptr && (c->oformat->flags & AVFMT_NOFILE) == 0) {
            avio_closep(&c->pb);
        }
        avformat_free_context(c);
    }
    // These free functions take a pointer to the pointer and null it. Here that is only the local
    // parameter.
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
    void operator()(AVFrame* f) const { av_frame_free(&f); }
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Freer>;

std::string Error(const std::string& what, int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return what + ": " + text;
}

const AVCodec* EncoderFor(AVCodecID codec)
{
    // The libvorbis encoder is preferred by name. If FFmpeg was built without it, the lookup falls
    // through to the default encoder for the id.
    if (codec == AV_CODEC_ID_VORBIS) {
        if (const AVCodec* vorbis = avcodec_find_encoder_by_name("libvorbis")) {
            return vorbis;
        }
    }
    return avcodec_find_encoder(codec);
}

// One sample of the tone in the encoder's format, at its place in the frame.
void PutSample(AVFrame& frame, int channel, int index, double value)
{
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    const int size = av_get_bytes_per_sample(format);
    // Planar formats keep one buffer per channel, packed ones interleave the channels in the first
    // buffer. For 16-bit stereo, index 3 of channel 1 is at byte 6 of buffer 1 when planar, and at
    // byte (3 * 2 + 1) * 2 = 14 when packed.
    uint8_t* at = planar
        ? frame.extended_data[channel] + static_cast<ptrdiff_t>(index) * size
        : frame.extended_data[0] + static_cast<ptrdiff_t>(index * frame.ch_layout.nb_channels + channel) * size;
    // Mapping to the packed format lets one case serve both layouts. The value is expected in -1
    // to 1, and the scales keep the peak near 0.4 of full range, so nothing clips.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_S16: {
        const auto sample = static_cast<int16_t>(value * 12000);
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case AV_SAMPLE_FMT_S32: {
        // 12000 * 65536 is 786432000, the 16-bit level moved up by 16 bits, and still fits an
        // int32_t.
        const auto sample = static_cast<int32_t>(value * 12000 * 65536);
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    case AV_SAMPLE_FMT_FLT: {
        const auto sample = static_cast<float>(value * 0.4);
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    // Writes eight bytes per sample, the size of AV_SAMPLE_FMT_DBL.
    default: {
        const double sample = value * 0.4;
        std::memcpy(at, &sample, sizeof sample);
        break;
    }
    }
}

// A PNG of a colour gradient.
std::string EncodeCover(int width, int height, std::string& why)
{
    const AVCodec* png = avcodec_find_encoder(AV_CODEC_ID_PNG);
    const Owned<AVCodecContext> context(avcodec_alloc_context3(png));
    context->width = width;
    context->height = height;
    context->pix_fmt = AV_PIX_FMT_RGB24;
    context->time_base = {1, 25};
    if (const int error = avcodec_open2(context.get(), png, nullptr); error < 0) {
        why = Error("cover encoder", error);
        return {};
    }
    const Owned<AVFrame> frame(av_frame_alloc());
    frame->width = width;
    frame->height = height;
    frame->format = AV_PIX_FMT_RGB24;
    av_frame_get_buffer(frame.get(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows are stepped by linesize, which may be larger than 3 * width because FFmpeg pads
            // rows for alignment.
            uint8_t* pixel = frame->data[0] + y * frame->linesize[0] + 3 * x;
            // Red grows to the right and green downwards. With a width of 4, the columns get 0,
            // 63, 127 and 191.
            pixel[0] = static_cast<uint8_t>(255 * x / width);
            pixel[1] = static_cast<uint8_t>(255 * y / height);
            pixel[2] = 128;
        }
    }
    const Owned<AVPacket> packet(av_packet_alloc());
    avcodec_send_frame(context.get(), frame.get());
    // The null frame ends the input, so the encoder hands out the picture instead of asking for
    // more frames.
    avcodec_send_frame(context.get(), nullptr);
    if (const int error = avcodec_receive_packet(context.get(), packet.get()); error < 0) {
        why = Error("cover", error);
        return {};
    }
    return std::string(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
}

// Sends one frame, or null to start draining, then moves each packet that is ready to the muxer.
// One frame may yield no packet or several, since encoders can hold samples back.
int WritePackets(AVCodecContext* encoder, const AVFrame* frame, AVFormatContext* output, AVStream* stream)
{
    int error = avcodec_send_frame(encoder, frame);
    if (error < 0) {
        return error;
    }
    const Owned<AVPacket> packet(av_packet_alloc());
    while ((error = avcodec_receive_packet(encoder, packet.get())) >= 0) {
        packet->stream_index = stream->index;
        // The muxer may have replaced the stream's time base when the header was written, so times
        // are converted here. A pts of 44100 at 1/44100 becomes 1000 in a stream that counts in
        // 1/1000.
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
        // av_interleaved_write_frame takes over the packet's data and leaves the packet blank, so
        // the same one can be used in the next round.
        if (const int written = av_interleaved_write_frame(output, packet.get()); written < 0) {
            return written;
        }
    }
    // EAGAIN means the encoder wants another frame and EOF that it is drained. Both are the normal
    // end of the loop.
    return error == AVERROR(EAGAIN) || error == AVERROR_EOF ? 0 : error;
}

// The samples a decoder gives (gapless trimming applied) and their rate.
std::pair<long long, int> DecodedSamples(AVFormatContext* input)
{
    const AVCodec* codec = nullptr;
    const int stream = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0) {
        return {0, 0};
    }
    const Owned<AVCodecContext> decoder(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(decoder.get(), input->streams[stream]->codecpar);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) {
        return {0, 0};
    }
    const Owned<AVPacket> packet(av_packet_alloc());
    const Owned<AVFrame> frame(av_frame_alloc());
    int64_t samples = 0;
    // Empties the decoder until it has no frame ready. It runs after each packet and once more
    // after the drain, adding to the same total.
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0) {
            samples += frame->nb_samples;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(input, packet.get()) >= 0) {
        if (packet->stream_index == stream) {
            avcodec_send_packet(decoder.get(), packet.get());
            receive();
        }
        av_packet_unref(packet.get());
    }
    // A null packet makes the decoder release the frames it still holds, without which the end of
    // the song would be missing from the count.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return {samples, decoder->sample_rate};
}

} // namespace

std::string MakeSong(const std::string& path, const SongSpec& spec)
{
    av_log_set_level(AV_LOG_QUIET); // the damaged songs of the tests would fill the output
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    AVFormatContext* made = nullptr;
    if (const int error = avformat_alloc_output_context2(&made, nullptr, spec.container.c_str(), path.c_str());
        error < 0) {
        return Error("muxer " + spec.container, error);
    }
    // Ownership starts before anything else can fail, so every return below closes and frees the
    // output.
    const Owned<AVFormatContext> output(made);
    const AVCodec* codec = EncoderFor(spec.codec);
    if (codec == nullptr) {
        return "no encoder for " + std::string(avcodec_get_name(spec.codec));
    }
    const Owned<AVCodecContext> encoder(avcodec_alloc_context3(codec));
    av_channel_layout_default(&encoder->ch_layout, spec.channels);
    encoder->sample_rate = spec.rate;
    // Takes the first format the encoder lists. PutSample has to be able to write it.
    encoder->sample_fmt = codec->sample_fmts != nullptr ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // One tick is one sample, which lets the frame loop use its sample count as the pts.
    encoder->time_base = {1, spec.rate};
    // Lets FFmpeg open encoders that it marks as experimental.
    encoder->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Such containers keep the codec's setup data in their header instead of in the packets. The
    // encoder must know this before it is opened.
    if ((output->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (const int error = avcodec_open2(encoder.get(), codec, nullptr); error < 0) {
        return Error("encoder", error);
    }
    AVStream* audio = avformat_new_stream(output.get(), nullptr);
    // Copied only after opening, because that is when the encoder fills in its setup data and
    // frame size.
    avcodec_parameters_from_context(audio->codecpar, encoder.get());
    audio->time_base = encoder->time_base;
    // Tags must be in place before avformat_write_header, which is where muxers commonly write
    // them.
    for (const auto& [key, value] : spec.tags) {
        av_dict_set(&output->metadata, key.c_str(), value.c_str(), 0);
        av_dict_set(&audio->metadata, key.c_str(), value.c_str(), 0); // where Ogg keeps its tags
    }
    std::string cover;
    AVStream* picture = nullptr;
    if (spec.coverWidth > 0) {
        std::string why;
        cover = EncodeCover(spec.coverWidth, spec.coverHeight, why);
        if (cover.empty()) {
            return why;
        }
        picture = avformat_new_stream(output.get(), nullptr);
        // Marks the video stream as a still cover, the same flag by which ReadSong recognises it.
        picture->disposition = AV_DISPOSITION_ATTACHED_PIC;
        picture->time_base = {1, 90000};
        picture->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        picture->codecpar->codec_id = AV_CODEC_ID_PNG;
        picture->codecpar->width = spec.coverWidth;
        picture->codecpar->height = spec.coverHeight;
        av_dict_set(&picture->metadata, "comment", "Cover (front)", 0);
    }
    if (const int error = avio_open(&output->pb, path.c_str(), AVIO_FLAG_WRITE); error < 0) {
        return Error("open " + path, error);
    }
    if (const int error = avformat_write_header(output.get(), nullptr); error < 0) {
        return Error("header", error);
    }
    // The cover is a single key packet at time 0, sent after the header and ahead of the audio.
    // av_write_frame leaves the packet with the caller, so its owner frees it.
    if (picture != nullptr) {
        const Owned<AVPacket> packet(av_packet_alloc());
        av_new_packet(packet.get(), static_cast<int>(cover.size()));
        std::memcpy(packet->data, cover.data(), cover.size());
        packet->stream_index = picture->index;
        packet->flags |= AV_PKT_FLAG_KEY;
        packet->pts = packet->dts = 0;
        if (const int error = av_write_frame(output.get(), packet.get()); error < 0) {
            return Error("cover packet", error);
        }
    }
    // A frame_size of 0, as PCM encoders report, means that any number of samples is accepted.
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    const auto total = static_cast<int64_t>(spec.seconds * spec.rate);
    const Owned<AVFrame> frame(av_frame_alloc());
    for (int64_t done = 0; done < total;) {
        // The last frame may be shorter. Half a second at 44100 is 22050 samples, which in frames
        // of 1024 gives 21 full ones and one of 546.
        const int samples = static_cast<int>(std::min<int64_t>(frameSize, total - done));
        // The encoder may still hold a reference to the previous samples, so each round drops the
        // buffer and allocates a new one. Unreferencing also resets the fields, hence they are all
        // set again.
        av_frame_unref(frame.get());
        frame->nb_samples = samples;
        frame->format = encoder->sample_fmt;
        frame->sample_rate = spec.rate;
        av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
        av_frame_get_buffer(frame.get(), 0);
        for (int i = 0; i < samples; ++i) {
            // The phase comes from the position in the whole song, not in the frame, so the tone
            // runs on without a jump between frames.
            const double value = std::sin(2 * M_PI * 440.0 * static_cast<double>(done + i) / spec.rate);
            for (int channel = 0; channel < spec.channels; ++channel) {
                PutSample(*frame, channel, i, value);
            }
        }
        frame->pts = done;
        done += samples;
        if (const int error = WritePackets(encoder.get(), frame.get(), output.get(), audio); error < 0) {
            return Error("encoding", error);
        }
    }
    // Draining must come before the trailer, or the samples still held in the encoder would not
    // reach the file.
    if (const int error = WritePackets(encoder.get(), nullptr, output.get(), audio); error < 0) {
        return Error("draining", error);
    }
    if (const int error = av_write_trailer(output.get()); error < 0) {
        return Error("trailer", error);
    }
    return {};
}

ReadBackSong ReadSong(const std::string& path)
{
    ReadBackSong song;
    AVFormatContext* input = nullptr;
    // On failure FFmpeg has already freed the context, and the caller gets a song with its default
    // values, such as AV_CODEC_ID_NONE.
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0) {
        return song;
    }
    avformat_find_stream_info(input, nullptr);
    song.container = input->iformat->name;
    // The duration counts microseconds, so 1500000 becomes 1.5.
    song.seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
    const AVDictionaryEntry* tag = nullptr;
    while ((tag = av_dict_get(input->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
        song.tags[tag->key] = tag->value;
    }
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        const AVCodecParameters* parameters = stream->codecpar;
        // The cover is tested first, and only the first audio stream sets the codec, rate,
        // channels and bit rate.
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            song.coverCodec = parameters->codec_id;
            song.coverWidth = parameters->width;
            song.coverHeight = parameters->height;
            song.coverBytes.assign(reinterpret_cast<const char*>(stream->attached_pic.data),
                static_cast<size_t>(stream->attached_pic.size));
        } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && song.codec == AV_CODEC_ID_NONE) {
            song.codec = parameters->codec_id;
            song.rate = parameters->sample_rate;
            song.channels = parameters->ch_layout.nb_channels;
            song.bitRate = parameters->bit_rate;
        }
    }
    // Decoding reads the input to its end, so it comes last, while the input is still open.
    const auto [samples, rate] = DecodedSamples(input);
    song.decodedSamples = samples;
    song.decodedSeconds = rate > 0 ? static_cast<double>(samples) / rate : 0;
    avformat_close_input(&input);
    return song;
}
