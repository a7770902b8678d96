#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CopyPlan.h"
#include "FoundSongs.h"

namespace media {
class SongConverter;
}

// How a copy job ended, for front ends that report more than the status text (exit statuses).
struct JobOutcome
{
    enum class End { kFinished, kStopped };
    End end = End::kStopped;
    int copied = 0;
    int failed = 0;
    int kept = 0;         // earlier copies kept by an update
    int keptMissing = 0;  // earlier copies of songs that are missing now, left where they stand
    int renamed = 0;      // copies that took a plainer name than planned, which the device refused
    int removedFirst = 0; // earlier copies removed for room whose songs a stopped job did not copy again
    int converted = 0;    // of the copies, those made as MP3 from other audio
};

// The room that the copies of a job take and the room that their file system has left.
struct RoomNeeded
{
    unsigned long long needed = 0;
    unsigned long long free = 0;
    bool known = false; // the file system told its free room
    // Of free, what the file system has now; and the most that the job's removals (and erasing)
    // could give back, for a set of jobs on one device whose room is counted together.
    unsigned long long device = 0;
    unsigned long long reclaimable = 0;
    bool Enough() const { return !known || needed <= free; }
};

// A job's plan before it changes anything: the songs found, what becomes of each, what the
// output folder needs first (erased, with or without a question) and the room it all takes.
struct JobPlan
{
    std::string target;
    FoundSongs songs;
    std::optional<CCopyPlan> copies;
    RoomNeeded room;
    bool updates = false;       // an earlier job's folder is updated in place
    bool erases = false;        // the existing output folder is erased first
    bool asks = false;          // and only on the user's word: it holds what no job made, or cleaning is off
    CManifest::Foreign foreign; // what the folder holds that no job made
    std::string playlist;       // the playlist for players that the job writes; empty: none
    std::vector<std::string> earlierPlaylists;       // playlists an updated job wrote for players
    std::string earlierText;                         // the updated job's manifest as it stands
    const media::SongConverter* converter = nullptr; // when the job converts songs
};
