#pragma once

#include <string>
#include <vector>

#include "PlayerProfile.h"

namespace media {
class SongConverter;
}

// One thing of a stick or folder that a player would miss or refuse.
struct StickFinding
{
    enum class Kind {
        kFolderFull,     // more files in a folder than the player takes
        kTooManyFiles,   // in all
        kTooManyFolders, // in all
        kTooDeep,        // a file below the player's folder levels
        kNameRefused,    // a name the player cannot take (too long, or of refused characters)
        kNotMp3,         // a song in another format, for a player of MP3 alone
        kTagsToRewrite,  // ID3v2.4 or no tags where the player reads ID3v2.3 and ID3v1
        kCoverToRewrite, // a progressive or large cover
        kOutOfOrder,     // a FAT folder whose entries do not stand in name order
        kRateTooHigh,    // an MP3 of a sample rate above the player's highest (count and limit in Hz)
        kBitrateTooHigh, // an MP3 of a bitrate above the player's highest (in kbps)
        kWaiting,        // a hidden folder where a repair that did not end left files waiting (count)
    };
    Kind kind;
    std::string path; // relative to the folder checked; empty for the folder itself
    long long count = 0;
    long long limit = 0;

    // The finding in words, without its path: "holds 300 files; the player takes 255".
    std::string Text() const;
};

// Looks at a stick or folder as a player would: its folders and files against the profile's
// limits, the tags and covers of its MP3s (through the audio module, when given), and, on FAT, the
// order of each folder's entries, which is the order players play them in (CStickRepair repairs
// what can be repaired).
class CStickCheck
{
public:
    CStickCheck(std::string folder, PlayerProfile profile, const media::SongConverter* converter);

    std::vector<StickFinding> Check() const;

    // Whether a folder's entries (hidden ones aside) stand in name order.
    bool InOrder(const std::string& relative) const;

    // Name order as players that sort show it: letter case ignored, then byte order.
    static bool InNameOrder(const std::string& a, const std::string& b);

private:
    std::string m_folder; // ends with "/"
    PlayerProfile m_profile;
    const media::SongConverter* m_converter;
};
