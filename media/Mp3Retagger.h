#pragma once

#include <string>

#include "Mp3Settings.h"
#include "SongConverter.h"

namespace media {

// An MP3 for a player that reads only some tags: its tags (ID3v2 of any version, APE, ID3v1) read
// by TagLib and rendered afresh as a converted song's are (ID3v2.3 with the cover as a baseline
// JPEG of the player's size, and ID3v1), and where its audio frames lie (the LAME header among
// them, for gapless playback), which the copy keeps byte for byte, never decoded.
class Mp3Retagger
{
public:
    // The new tags and where the audio frames lie, for a copy that the platform writes: 0, or
    // kConversionFailed (FileError.h) with the reason.
    static int Plan(const std::string& song, const Mp3Settings& settings, Retagging& retagging, std::string& reason);

    // What a player sees of the MP3's tags.
    static TagFacts Facts(const std::string& mp3);
};

} // namespace media
