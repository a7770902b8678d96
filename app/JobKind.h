#pragma once

#include <string>
#include <vector>

#include "output/OutputSettings.h"
#include "output/SongLoudness.h"

class CJobSettings;

// What a job makes, as its settings resolve it: the one place where they are combined. A disc size
// and burning belong to a disc (a data image or an Audio CD) and make none on their own; an Audio
// CD and an image exclude each other (where both are stored, the Audio CD); a setting that the
// destination does not use is named, never dropped without a word.
struct CJobKind
{
    enum class Makes { kFolder, kImage, kAudioCd };

    // setMember: the job is a member's of a set of playlists on one device (a folder of copies
    // among others), which is updated in place and holds its playlist for players.
    static CJobKind Of(const CJobSettings& settings, bool setMember = false);

    Makes makes = Makes::kFolder;
    std::string disc;                // the size of each disc; empty: one image (or no disc at all)
    bool burns = false;              // the discs are burned
    bool gaps = false;               // an Audio CD's tracks have 2 seconds of silence between them
    std::vector<std::string> unused; // the settings, as the store names them, that take no part

    // What the planner and the converter take: only the settings that change this destination
    // (an Audio CD: no subfolders, no playlist, nothing kept from before, no conversion, the level
    // as mastered; an image: nothing kept from before, and a split holds no playlist).
    OutputSettings output;
    LoudnessMode loudness = LoudnessMode::kOff;
    bool converts = false; // songs in other formats become MP3 copies
    bool retags = false;   // MP3 songs get their tags rewritten for the player

    bool MakesDisc() const { return makes != Makes::kFolder; }
};
