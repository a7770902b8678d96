#pragma once

#include <string>

#include "Mp3Settings.h"
#include "SongConverter.h"

namespace media {

// Copies an MP3 for a player that reads only some tags: its audio frames byte for byte (the LAME
// header among them, for gapless playback), never decoded; its tags (ID3v2 of any version, APE,
// ID3v1) read by TagLib and written afresh as a converted song's are: ID3v2.3 with the cover as a
// baseline JPEG of the player's size, and ID3v1.
class Mp3Retagger
{
public:
    // 0; ENOSPC or EDQUOT when the disk is full; else kConversionFailed (FileError.h) with the
    // reason. A failed copy leaves no file.
    static int Copy(
        const std::string& song, const std::string& destination, const Mp3Settings& settings, std::string& reason);

    // The new tags and where the audio frames lie, for a copy that others write: 0, or
    // kConversionFailed (FileError.h) with the reason.
    static int Plan(const std::string& song, const Mp3Settings& settings, Retagging& retagging, std::string& reason);

    // What a player sees of the MP3's tags.
    static TagFacts Facts(const std::string& mp3);
};

} // namespace media
