#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AudioCdLayout.h"
#include "CdText.h"
#include "DiscBurner.h"

// An Audio CD made earlier, as its CUE sheet describes it, to be burned as it is: one raw image
// (FILE "Road.bin" BINARY) of audio tracks (TRACK nn AUDIO), each with its INDEX 01 and maybe its
// INDEX 00 and PREGAP, and the TITLE and PERFORMER of the disc and of each track. Sheets that
// Zobrel writes are such sheets; so are those that other programs write of a CD copied whole.
struct CueImage
{
    std::string image;              // the raw image's path, beside the sheet
    unsigned long long sectors = 0; // of the image
    std::vector<AudioCdLayout::Track> tracks;
    std::vector<int> silence; // per track: the sectors of silence before it that are not in the image (PREGAP)
    CdText text;              // the sheet's titles and performers

    // The sheet at path, its image's size taken from the image; nothing where it cannot be
    // burned, why then naming the line that cannot be, or what is missing.
    static std::optional<CueImage> Read(const std::string& path, std::string& why);
    static std::optional<CueImage> Parse(
        std::string_view sheet, const std::string& folder, unsigned long long imageBytes, std::string& why);
    // Whether the sheet's first FILE is a raw image of a disc (BINARY, or MOTOROLA: big-endian),
    // not songs (WAVE, MP3, ...) as in a sheet that a player reads as a playlist.
    static bool NamesARawImage(std::string_view sheet);
    // The disc that a job laid out, in its image.
    static CueImage Of(const AudioCdLayout::Disc& disc, const std::string& image);

    // Each track's part of the image as the burner takes it: from its INDEX 01 to the next track's
    // INDEX 00, the gap before it written as silence where the image holds silence there; a gap
    // that holds sound goes with the track before it, so that nothing of the image is lost.
    // imageBytes: reads the image's bytes at an offset, for the gaps.
    std::vector<CDiscBurner::AudioTrack> Parts(
        const std::function<std::string(unsigned long long offset, unsigned long long bytes)>& imageBytes) const;

    // Its length as players show it ("71:04") and its tracks, for the question before burning.
    std::string Length() const;
};
