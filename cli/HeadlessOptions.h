#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line of the headless front end. Setting options are optional: only those given
// change anything, for this run or, with --save, for good.
struct HeadlessOptions
{
    std::optional<std::string> targetDir; // empty: the folder named after the playlist
    std::optional<int> renumberMethod;
    std::optional<bool> splitIntoSubdirs;
    std::optional<int> subdirCount;
    std::optional<bool> cleanTargetDir;
    std::optional<bool> ignoreMissing;
    std::optional<bool> ignoreNonMp3;
    std::optional<bool> verifyCopies;
    std::optional<bool> updateTarget;
    std::optional<bool> writePlaylist;
    std::optional<bool> convertToMp3;
    std::optional<int> mp3Bitrate;                   // 0: VBR
    std::optional<int> loudness;                     // 0 off, 1 tags, 2 even
    std::optional<std::string> player;               // the player profile's name
    std::optional<bool> writeImage;                  // a disc image instead of the output folder
    std::optional<bool> audioCd;                     // Audio CD images instead of the output folder
    std::optional<int> gap;                          // seconds between an Audio CD's tracks: 0 or 2
    std::optional<std::string> disc;                 // the images split to discs of this size
    std::optional<bool> burn;                        // the images burned
    std::optional<std::string> burnDrive;            // on this drive
    std::optional<std::string> check;                // a stick or folder to check instead of a job
    std::optional<std::string> sync;                 // a device whose set of playlists is synced
    std::vector<std::string> removePlaylists;        // members that leave the set, by name
    bool repair = false;                             // and to repair
    std::optional<std::vector<std::string>> pathMap; // "D:\Music=/srv/music", one an option

    bool yes = false;
    bool dryRun = false;
    bool save = false;
    bool help = false;
    bool version = false;
    std::vector<std::string> playlists; // run one after the other

    // Parses the arguments after the program name and "--headless". On a usage error, returns
    // nothing and sets error to a message that names the bad option or value.
    // Whether the options given together make sense, error naming both where they do not; a disc
    // size or a burn given alone asks for an image.
    static bool Consistent(HeadlessOptions& options, std::string& error);

    static std::optional<HeadlessOptions> Parse(const std::vector<std::string>& arguments, std::string& error);
};
