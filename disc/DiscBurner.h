#pragma once

#include <functional>
#include <string>
#include <vector>

// Burns disc images with libburn: onto an optical drive ("/dev/sr0"), or, in tests and for those
// who want a file, onto libburn's pseudo-drive of a file ("stdio:/path/disc.iso"), through the same
// code. The disc must be blank and have room for the image; the image is written, read back from
// the disc and compared, and the tray opened for the next disc.
class CDiscBurner
{
public:
    // The drives that libburn finds (their addresses), for the user to choose from; empty when
    // this machine has none.
    static std::vector<std::string> Drives();
    // Whether the drive is libburn's pseudo-drive of a file, which takes data and no CD-DA: audio
    // is written at once in raw sectors with its CD-TEXT, which only a CD writer takes.
    static bool IsFile(const std::string& drive) { return drive.starts_with("stdio:"); }
    // Whether there is nothing to burn on: no drive chosen, and none found.
    static bool NoDrive(const std::string& chosen) { return chosen.empty() && Drives().empty(); }

    // Burns the image onto the disc in drive. progress is told the share written (0 to 1) now and
    // then, and 1 once it is all written, before it is read back; stop, asked as often, ends the
    // burn as libburn ends it safely. 0, or -1 with the reason.
    static int Burn(const std::string& drive, const std::string& image, const std::function<void(double)>& progress,
        const std::function<bool()>& stop, std::string& reason);

    // One track of an Audio CD: its bytes in the image, and the sectors of silence before it.
    struct AudioTrack
    {
        unsigned long long offset = 0;
        unsigned long long bytes = 0;
        int pregapSectors = 0;
        bool operator==(const AudioTrack&) const = default;
    };

    // Burns an Audio CD in one go (session at once) from its raw image, with the CD-TEXT packs
    // (none where empty) in its lead-in, onto a blank CD-R or CD-RW in drive; progress and stop as
    // for Burn. 0, or -1 with the reason.
    static int BurnAudio(const std::string& drive, const std::string& image, const std::vector<AudioTrack>& tracks,
        const std::string& cdText, const std::function<void(double)>& progress, const std::function<bool()>& stop,
        std::string& reason);

    // Why a disc of this status (libburn's burn_disc_status) cannot take a first session, or empty
    // where it can: only a blank one can, and not one that holds data although it counts as blank
    // (a rewritable disc or a pseudo-drive's file, which are overwritten in place).
    static std::string WhyNotBlank(int status, bool holdsData);
};
