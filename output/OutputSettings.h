#pragma once

#include <string>

#include "player/PlayerProfile.h"

// The settings that shape what a job leaves in its output folder, as plain values: the job takes
// them from its stored settings, tests make them in place.
struct OutputSettings
{
    int renumberMethod = 3; // 0 none, 1 add prefix, 2 replace, 3 smart add/replace
    bool split = true;      // the copies are spread over numbered subfolders
    int subdirCount = 12;
    int mp3Bitrate = 0;         // kbps of a constant bitrate; 0: VBR quality 2
    bool update = false;        // an earlier job's folder is updated in place
    bool clean = true;          // an earlier job's folder is renewed without a question
    bool writePlaylist = false; // a playlist of the copies goes into the output folder
    PlayerProfile player;       // what the player takes: folders, names, tags
};
