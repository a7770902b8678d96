#pragma once

#include <functional>
#include <string>

#include "Loudness.h"
#include "Mp3Settings.h"

namespace media {

// What a song's file holds, as the conversion sees it: found by its content, not its name.
enum class Content {
    kMp3,        // MPEG audio layer III: copied as it is, never decoded and encoded again
    kOtherAudio, // FLAC, Ogg Vorbis, Opus, AAC or ALAC in MP4, WAV, ...: converted
    kNotAudio,   // opens and reads, and plainly holds something else (an image, a text, a document)
    kUnreadable, // cannot be opened or read (no permission, a read error of the disk)
};

struct SongContent
{
    Content content = Content::kNotAudio;
    double seconds = 0; // the duration, where the file tells it
    int error = 0;      // unreadable: the error of the file system that reading met (EIO), if any
    std::string title;  // the song's title and artist in its tags (UTF-8), where it has them
    std::string artist;
};

// A file whose name or container claims audio that the decoders cannot read (a damaged FLAC, an
// empty ".flac", a WMA of a version no decoder takes) is other audio: its conversion fails in its
// turn with the decoder's reason, as a song that fails.

// What a player sees of an MP3's tags.
struct TagFacts
{
    int id3v2Version = 0; // 0: no ID3v2 tag
    bool id3v1 = false;
    int coverWidth = 0; // 0: no cover
    int coverHeight = 0;
    bool coverBaseline = true; // a baseline JPEG, which every player shows
    int sampleRate = 0;        // Hz; 0 where it cannot be told
    int kbps = 0;              // the average bitrate
};

// An MP3 copied with new tags: the tag to write first, where its audio frames lie in the song, and
// the tag to write after them.
struct Retagging
{
    std::string head;
    unsigned long long audioStart = 0;
    unsigned long long audioLength = 0;
    std::string tail;
    int gainSteps = 0; // the audio frames' global gain moved by this many steps on their way
};

// What the copy job asks of the audio code, which lives in a module of its own (ConverterModule.h).
// Both calls may run on several threads at once.
class SongConverter
{
public:
    virtual ~SongConverter() = default;

    virtual SongContent Probe(const std::string& path) const = 0;

    // Writes the MP3 of the song to destination (a new file). 0, EINTR when stop said so, or
    // kConversionFailed (FileError.h) with the decoder's or encoder's reason in reason. A failed
    // conversion leaves no file.
    virtual int Convert(const std::string& song, const std::string& destination, const Mp3Settings& settings,
        const std::function<bool()>& stop, std::string& reason) const = 0;

    // Decodes the song and measures its loudness and sample peak, and with truePeak its true peak
    // too (which costs as much again): 0, EINTR when stop said so, or kConversionFailed with the
    // decoder's reason.
    virtual int Measure(const std::string& song, bool truePeak, const std::function<bool()>& stop, Loudness& loudness,
        std::string& reason) const = 0;

    // Decodes the song as an Audio CD holds it: 44.1 kHz, 16-bit little-endian stereo (one channel
    // doubled, more mixed down), handed to write in pieces (0, or an error that ends it, as it is);
    // samples: how many frames of two samples were written. 0, EINTR when stop said so,
    // kConversionFailed with the decoder's reason, or write's error. level: the gain the samples
    // are raised or lowered by; with its decide, the song is decoded once and held, measured, and
    // written with the gain decided from its measurement.
    static constexpr int kCdRate = 44100;
    virtual int DecodeForCd(const std::string& song, const SongLevel& level,
        const std::function<int(const char* bytes, size_t size)>& write, const std::function<bool()>& stop,
        unsigned long long& samples, std::string& reason) const = 0;

    // The tags of an MP3, for a check of what a player reads.
    virtual TagFacts Tags(const std::string& mp3) const = 0;

    // The copy of an MP3 song (as Probe found it): where its audio frames lie, which the copy keeps
    // byte for byte (or changes only in their global gain, as settings' level says), and its tags:
    // with retagMp3, new ones as settings say (ID3v2.3 and ID3v1, or ID3v1 alone; the cover at the
    // player's size); else its own, as ID3v2.3 with the level's fields where it has some. 0; kNotAnMp3 where no MPEG
    // audio frames are found; kConversionFailed with the reason.
    static constexpr int kNotAnMp3 = -5;
    virtual int Retag(
        const std::string& song, const Mp3Settings& settings, Retagging& retagging, std::string& reason) const = 0;
};

} // namespace media
