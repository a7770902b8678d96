#pragma once

#include <map>
#include <string>

extern "C" {
#include <libavcodec/codec_id.h>
}

// A song as the tests need it: a tone encoded with the FFmpeg libraries in a given container and
// codec, with tags and, when asked, a PNG front cover of a given size.
struct SongSpec
{
    std::string container; // the muxer: "flac", "ogg", "mp4", "wav", "mp3"
    AVCodecID codec = AV_CODEC_ID_FLAC;
    int rate = 44100;
    int channels = 2;
    double seconds = 1;
    std::map<std::string, std::string> tags; // FFmpeg's generic keys: "title", "album_artist", ...
    int coverWidth = 0;                      // 0: no cover
    int coverHeight = 0;
};

// Writes the song to path, making its folders; an empty string, or why it could not.
std::string MakeSong(const std::string& path, const SongSpec& spec);

// What the FFmpeg libraries read back of a file.
struct ReadBackSong
{
    std::string container;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int rate = 0;
    int channels = 0;
    double seconds = 0;           // as the container tells it
    double decodedSeconds = 0;    // the samples a decoder gives, gapless trimming applied
    long long decodedSamples = 0; // the same in samples
    long long bitRate = 0;
    std::map<std::string, std::string> tags;
    AVCodecID coverCodec = AV_CODEC_ID_NONE;
    int coverWidth = 0;
    int coverHeight = 0;
    std::string coverBytes;
};
ReadBackSong ReadSong(const std::string& path);
