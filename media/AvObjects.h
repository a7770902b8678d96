#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libswresample/swresample.h>
}

// Every FFmpeg object that the conversion holds, in a std::unique_ptr with its free function, so
// that each is freed once on every way out. The free functions that take a pointer to the pointer
// are wrapped here.
namespace media {

template <auto Free>
struct AvDeleter
{
    template <typename T>
    void operator()(T* object) const
    {
        if (object != nullptr) {
            Free(object);
        }
    }
};

namespace detail {
inline void FreeInput(AVFormatContext* context)
{
    avformat_close_input(&context);
}
inline void FreeCodec(AVCodecContext* context)
{
    avcodec_free_context(&context);
}
inline void FreeFrame(AVFrame* frame)
{
    av_frame_free(&frame);
}
inline void FreePacket(AVPacket* packet)
{
    av_packet_free(&packet);
}
inline void FreeResampler(SwrContext* context)
{
    swr_free(&context);
}
} // namespace detail

using InputUPtr = std::unique_ptr<AVFormatContext, AvDeleter<detail::FreeInput>>;
using CodecUPtr = std::unique_ptr<AVCodecContext, AvDeleter<detail::FreeCodec>>;
using FrameUPtr = std::unique_ptr<AVFrame, AvDeleter<detail::FreeFrame>>;
using PacketUPtr = std::unique_ptr<AVPacket, AvDeleter<detail::FreePacket>>;
using ResamplerUPtr = std::unique_ptr<SwrContext, AvDeleter<detail::FreeResampler>>;
using FifoUPtr = std::unique_ptr<AVAudioFifo, AvDeleter<av_audio_fifo_free>>;

// An FFmpeg error code in words.
// A song whose data stops before its end: read to the end of its file, which came too soon.
inline constexpr int kEndsEarly = FFERRTAG('E', 'N', 'D', 'S');

// What a failure of reading or decoding a song is, as the user should read it: the file system's
// own error where a read of the file failed; else the decoder's words, but for the EOF or EIO that
// FFmpeg also gives where no read failed: a song that ends early where the reading had come to the
// end of its file, else damaged data, never a failing disk.
inline int TrueError(AVFormatContext* input, int error)
{
    AVIOContext* file = input != nullptr ? input->pb : nullptr;
    if (file == nullptr) {
        return error;
    }
    if (file->error < 0 && file->error != AVERROR_EOF) {
        return file->error;
    }
    if (error != AVERROR(EIO) && error != AVERROR_EOF) {
        return error;
    }
    return avio_feof(file) != 0 || error == AVERROR_EOF ? kEndsEarly : AVERROR_INVALIDDATA;
}

inline std::string ErrorText(int error)
{
    if (error == kEndsEarly) {
        return "it ends early";
    }
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

} // namespace media
