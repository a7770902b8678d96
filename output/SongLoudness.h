#pragma once

#include <string>

#include "media/Mp3Settings.h"

// How a job treats the songs' loudness: it leaves it as it is, tags the copies for players that
// read ReplayGain, or evens it out in the copies' audio.
enum class LoudnessMode { kOff = 0, kTags = 1, kEven = 2 };

// What one song's MP3 copy gets of its loudness.
struct SongLoudness
{
    bool measured = false; // false: too short, silent or unreadable; the copy keeps its level
    double lufs = 0;       // its integrated loudness
    double peakDb = 0;     // its true peak where it was measured, else its sample peak
    double gainDb = 0;     // what the copy's level moves by (even), or its track gain (tags)
    bool lowered = false;  // less than to the reference: its true peak would have passed the ceiling
    media::SongLevel level;
    std::string method;  // how the manifest names it, after the copy's method
    bool inTurn = false; // measured and evened out in its turn, as it is copied
};
