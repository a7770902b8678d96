#pragma once

#include "SongConverter.h"

namespace media {

// Decodes songs and encodes them as MP3 with the FFmpeg libraries, in the program: at most 48 kHz
// (88.2 and 176.4 kHz become 44.1, 96 and 192 kHz become 48) and two channels (more are mixed
// down), with the gapless information of the LAME header, the song's tags (from its container and
// its audio stream) as ID3v2.3 and ID3v1, which old units read, and its front cover as a baseline
// JPEG of at most 500 x 500.
class Mp3Converter : public SongConverter
{
public:
    Mp3Converter();

    SongContent Probe(const std::string& path) const override;
    int Convert(const std::string& song, const std::string& destination, const Mp3Settings& settings,
        const std::function<bool()>& stop, std::string& reason) const override;
    int Measure(const std::string& song, bool truePeak, const std::function<bool()>& stop, Loudness& loudness,
        std::string& reason) const override;
    int DecodeForCd(const std::string& song, const SongLevel& level,
        const std::function<int(const char* bytes, size_t size)>& write,
        const std::function<bool()>& stop, unsigned long long& samples, std::string& reason) const override;
    TagFacts Tags(const std::string& mp3) const override;
    int Retag(
        const std::string& song, const Mp3Settings& settings, Retagging& retagging, std::string& reason) const override;
};

} // namespace media
