#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "player/PlayerProfile.h"

// The stored settings that steer the copy job. A record has no life of its own: constructing it
// loads every value from the profile, destroying it writes back what changed since (and what the
// profile did not hold yet). Every user of the settings keeps a short-lived record of its own, so a
// record that lives long, like a job's, never writes over what another one stored meanwhile, and a
// value written by hand that cannot be read stays as it was written.
class CJobSettings
{
public:
    CJobSettings();
    virtual ~CJobSettings();
    CJobSettings(const CJobSettings&) = delete;
    CJobSettings& operator=(const CJobSettings&) = delete;

    // Stores the changed values now; false when the profile could not be written, which then keeps
    // what it held before. Front ends that store settings on the user's word say so when it fails,
    // and the record then does not try again when it goes: what the user was told stays true.
    bool Save();

    // What a front end says when Save failed: the message with the profile's place.
    static std::string NotSavedText();

    // When the stored settings could not be read in this run: what the user is told, with the
    // file and the reason. The defaults are used then, and the file is never written.
    static std::optional<std::string> UnreadableText();

    // The player profile chosen ("any" when none is); nothing when its name or its line does not
    // read, why then saying what is wrong.
    std::optional<PlayerProfile> Player(std::string* why = nullptr) const;

    // True when only songs whose names end in mp3 are taken: the filter is on, or the player takes
    // MP3 alone.
    bool Mp3Only() const;
    // Whether songs of any audio are taken by their content (converted to MP3, or decoded for an
    // Audio CD) rather than left out by their names.
    bool TakesAnyAudio() const { return m_bConvertToMp3 || m_bAudioCd; }

    int m_nSubdirCount = 12;
    int m_nRenumberMethod = 3; // 0 none, 1 add prefix, 2 replace, 3 smart add/replace
    bool m_bSplitIntoSubdirs = true;
    bool m_bCleanTargetDir = true;
    bool m_bIgnoreMissing = false;
    bool m_bIgnoreNonMp3 = true;
    bool m_bVerifyCopies = false;    // read every copy back from the disk after the flush
    bool m_bUpdateTarget = false;    // keep the copies of unchanged songs in an earlier job's folder
    bool m_bWritePlaylist = false;   // write a playlist of the copies into the output folder
    bool m_bConvertToMp3 = false;    // songs in other audio formats become MP3 copies
    bool m_bWriteImage = false;      // a disc image (.iso) instead of the output folder
    std::string m_strDisc;           // the images split to discs of this size: cd, dvd, bd, bytes; empty: one image
    bool m_bBurn = false;            // the images burned onto a disc
    std::string m_strBurnDrive;      // the drive to burn on ("/dev/sr0", "stdio:FILE"); empty: the first found
    int m_nMp3Bitrate = 0;           // kbps of a constant bitrate; 0: VBR quality 2
    int m_nLoudness = 0;             // 0 left as it is, 1 ReplayGain tags, 2 evened out in the copies
    bool m_bAudioCd = false;         // Audio CD images (.cue, .bin) instead of the output folder
    int m_nGap = 2;                  // seconds of silence between an Audio CD's tracks: 2 or 0
    std::string m_strTargetDir;      // empty: the folder named after the playlist, beside it
    std::string m_strPathMap;        // Windows drives and shares mapped to folders, "D:\Music=/srv/music" a line
    std::string m_strPlayer;         // the player profile the copies are made for; empty: "any"
    std::string m_strPlayerProfiles; // the user's own profiles, one a line

private:
    using Value = std::variant<int, std::string>;
    std::vector<Value> Values() const;

    std::vector<Value> m_loaded;   // each value as loaded, in the order of the table
    std::vector<bool> m_inProfile; // whether the profile held it
};
