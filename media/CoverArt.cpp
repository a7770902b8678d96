/*
 * Turns a song's attached picture, or a picture's raw bytes, into a small JPEG cover. Both entry
 * points first read the sides from the JPEG header and return fitting bytes untouched, which
 * avoids a second lossy compression. Anything else goes through Decode to a single frame and then
 * through Encode, which scales and compresses it. The two paths differ in where the codec comes
 * from: the stream's parameters or the bytes' signature. A failed step yields an empty result
 * without a reason.
 */
#include "CoverArt.h"

#include <algorithm>
#include <string_view>

#include "AvObjects.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace media {

namespace {

constexpr int kJpegQuality = 3; // the encoder's scale: 2 is best, 31 worst

// The attached picture of the front cover, else the first attached picture.
const AVStream* CoverStream(const AVFormatContext& song)
{
    const AVStream* first = nullptr;
    for (unsigned i = 0; i < song.nb_streams; ++i) {
        const AVStream* stream = song.streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || stream->attached_pic.size <= 0) {
            continue;
        }
        const AVDictionaryEntry* type = av_dict_get(stream->metadata, "comment", nullptr, 0);
        if (type != nullptr && std::string_view(type->value) == "Cover (front)") {
            return stream;
        }
        // Keeps the earliest picture as the fallback while the loop goes on looking for a front
        // cover.
        first = first != nullptr ? first : stream;
    }
    return first;
}

// The codec of a picture given as bytes alone, by its signature.
AVCodecID PictureCodec(std::string_view bytes)
{
    if (bytes.starts_with("\xff\xd8\xff")) {
        return AV_CODEC_ID_MJPEG;
    }
    if (bytes.starts_with("\x89PNG")) {
        return AV_CODEC_ID_PNG;
    }
    if (bytes.starts_with("GIF8")) {
        return AV_CODEC_ID_GIF;
    }
    if (bytes.starts_with("BM")) {
        return AV_CODEC_ID_BMP;
    }
    // RIFF also starts WAV and AVI files, so the form type at offset 8, after the four size bytes,
    // decides.
    if (bytes.starts_with("RIFF") && bytes.size() >= 12 && bytes.substr(8, 4) == "WEBP") {
        return AV_CODEC_ID_WEBP;
    }
    return AV_CODEC_ID_NONE;
}

// The picture decoded, unless it is larger than kMostDecodedPixels: a cover of 10000 x 10000 in
// 16 bits would take almost a gigabyte on each worker.
FrameUPtr Decode(AVCodecID codec, const AVCodecParameters* parameters, const AVPacket& picture)
{
    const AVCodec* decoder = avcodec_find_decoder(codec);
    const CodecUPtr context(decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr);
    if (!context || (parameters != nullptr && avcodec_parameters_to_context(context.get(), parameters) < 0)) {
        return nullptr;
    }
    // Set before the decoder opens, so that it bounds the sizes read from the picture itself. It
    // limits the area, not a side: 10000 x 1000 still passes.
    context->max_pixels = CoverArt::kMostDecodedPixels;
    if (avcodec_open2(context.get(), decoder, nullptr) < 0 || avcodec_send_packet(context.get(), &picture) < 0) {
        return nullptr;
    }
    // The null packet starts draining; without it a decoder that delays its output could ask for
    // more input instead of giving the frame.
    avcodec_send_packet(context.get(), nullptr);
    FrameUPtr frame(av_frame_alloc());
    return frame && avcodec_receive_frame(context.get(), frame.get()) == 0 ? std::move(frame) : nullptr;
}

// The sides of a baseline JPEG from its frame header, or nothing for any other picture.
std::optional<std::pair<int, int>> BaselineJpegSize(std::string_view bytes)
{
    if (!bytes.starts_with("\xff\xd8")) {
        return std::nullopt;
    }
    for (size_t i = 2; i + 3 < bytes.size();) {
        if (static_cast<unsigned char>(bytes[i]) != 0xff) {
            return std::nullopt;
        }
        const auto marker = static_cast<unsigned char>(bytes[i + 1]);
        const auto at = [&bytes](size_t offset) { return static_cast<int>(static_cast<unsigned char>(bytes[offset])); };
        if (marker == 0xc0) {
            if (i + 8 >= bytes.size()) {
                return std::nullopt;
            }
            // The header stores the height (offsets 5 and 6) before the width (7 and 8), high byte
            // first: 0x01 0xF4 is 256 + 244 = 500. The pair is returned as width, height.
            return std::pair {at(i + 7) << 8 | at(i + 8), at(i + 5) << 8 | at(i + 6)};
        }
        // 0xc4, 0xc8 and 0xcc lie in the same range but are no frame headers, so they are skipped
        // by their length like other segments.
        if ((marker >= 0xc1 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            || marker == 0xda) {
            return std::nullopt; // another frame type, or the scan before any frame header
        }
        // The stored length counts its own two bytes but not the marker's two: a segment at 2 with
        // length 16 leads to 20.
        i += 2 + static_cast<size_t>(at(i + 2) << 8 | at(i + 3));
    }
    return std::nullopt;
}

// Shrinks the longer side to most and keeps the proportions; a smaller picture is never enlarged.
// With most 500, 1000 x 600 becomes 500 x 300, and 3000 x 2 becomes 500 x 1, since a side that
// rounds to 0 is raised to 1.
std::optional<CoverArt> Encode(const AVFrame& picture, int most)
{
    const double scale = std::min(1.0, static_cast<double>(most) / std::max(picture.width, picture.height));
    CoverArt cover;
    cover.width = std::max(1, static_cast<int>(picture.width * scale + 0.5));
    cover.height = std::max(1, static_cast<int>(picture.height * scale + 0.5));

    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    const CodecUPtr context(encoder != nullptr ? avcodec_alloc_context3(encoder) : nullptr);
    if (!context) {
        return std::nullopt;
    }
    context->width = cover.width;
    context->height = cover.height;
    context->pix_fmt = AV_PIX_FMT_YUVJ420P;
    // The encoder needs a time base to open, though a single picture has no timing.
    context->time_base = {1, 25};
    // Without this flag the encoder would aim at a bitrate and ignore global_quality, which is
    // given in lambda units.
    context->flags |= AV_CODEC_FLAG_QSCALE;
    context->global_quality = FF_QP2LAMBDA * kJpegQuality;
    if (avcodec_open2(context.get(), encoder, nullptr) < 0) {
        return std::nullopt;
    }
    const FrameUPtr scaled(av_frame_alloc());
    scaled->width = cover.width;
    scaled->height = cover.height;
    scaled->format = AV_PIX_FMT_YUVJ420P;
    SwsContext* scaler = sws_getContext(picture.width, picture.height, static_cast<AVPixelFormat>(picture.format),
        cover.width, cover.height, AV_PIX_FMT_YUVJ420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (scaler == nullptr || av_frame_get_buffer(scaled.get(), 0) < 0) {
        sws_freeContext(scaler);
        return std::nullopt;
    }
    sws_scale(scaler, picture.data, picture.linesize, 0, picture.height, scaled->data, scaled->linesize);
    sws_freeContext(scaler);

    const PacketUPtr packet(av_packet_alloc());
    // The null frame flushes the encoder, so that the picture's packet can be received at once.
    if (avcodec_send_frame(context.get(), scaled.get()) < 0 || avcodec_send_frame(context.get(), nullptr) < 0
        || avcodec_receive_packet(context.get(), packet.get()) < 0) {
        return std::nullopt;
    }
    cover.jpeg.assign(reinterpret_cast<const char*>(packet->data), static_cast<size_t>(packet->size));
    return cover;
}

} // namespace

bool CoverArt::FitsAsItIs(std::string_view bytes, int most)
{
    const std::optional<std::pair<int, int>> size = BaselineJpegSize(bytes);
    // A JPEG may give its height as 0 and state it only after the scan; such a picture is left to
    // the decoder.
    return size && size->first > 0 && size->first <= most && size->second > 0 && size->second <= most;
}

std::optional<CoverArt> CoverArt::Of(const AVFormatContext& song, int most)
{
    const AVStream* stream = CoverStream(song);
    if (stream == nullptr) {
        return std::nullopt;
    }
    const AVCodecParameters& picture = *stream->codecpar;
    const std::string_view bytes(
        reinterpret_cast<const char*>(stream->attached_pic.data), static_cast<size_t>(stream->attached_pic.size));
    if (FitsAsItIs(bytes, most)) {
        // The optional holds a value here, because FitsAsItIs is true only when this same parse
        // succeeded.
        const auto [width, height] = *BaselineJpegSize(bytes);
        return CoverArt {std::string(bytes), width, height};
    }
    const FrameUPtr frame = Decode(picture.codec_id, &picture, stream->attached_pic);
    return frame ? Encode(*frame, most) : std::nullopt;
}

std::optional<CoverArt> CoverArt::FromPicture(std::string_view bytes, int most)
{
    if (FitsAsItIs(bytes, most)) {
        const auto [width, height] = *BaselineJpegSize(bytes);
        return CoverArt {std::string(bytes), width, height};
    }
    const AVCodecID codec = PictureCodec(bytes);
    const PacketUPtr packet(av_packet_alloc());
    // Empty or unknown bytes end here. The size bound keeps the cast to int in range, with room
    // for the padding that av_new_packet adds.
    if (codec == AV_CODEC_ID_NONE || !packet || bytes.size() > static_cast<size_t>(INT32_MAX) - 64
        || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
        return std::nullopt;
    }
    // Decoders may read a little past the data, so they get a padded copy rather than the caller's
    // bytes.
    std::copy(bytes.begin(), bytes.end(), packet->data);
    const FrameUPtr frame = Decode(codec, nullptr, *packet);
    return frame ? Encode(*frame, most) : std::nullopt;
}

} // namespace media
