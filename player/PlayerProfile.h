#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/NamePolicy.h"

// What a player takes, as its owner's manual sets it: a small table of limits that the plan keeps
// before anything is written, and that a check of a stick or folder compares with. A limit of 0 is
// none. "any" has none (the program's behaviour without a player); "stick", "cd" and "old" are
// built in; a user's own profiles are lines of the setting "player profiles":
//   Kitchen radio: files a folder=99, depth=2, name length=40, letters=plain, id3=2.3, mp3 only,
//   numbered folders
struct PlayerProfile
{
    enum class Letters {
        kAny,        // whatever the file system takes
        kPlainLatin, // plain Latin letters, digits and punctuation: other scripts transliterated
        kOld,        // 8.3 names of A-Z, 0-9 and "_" alone
    };
    enum class Tags {
        kAsTheyCome, // copied MP3s keep their tags; converted songs get ID3v2.3 and ID3v1
        kId3v23,     // ID3v2.3 and ID3v1 on every song, copied MP3s' tags rewritten
        kId3v1,      // ID3v1 alone
    };

    std::string name;
    int filesPerFolder = 0;
    int filesInAll = 0;
    int foldersInAll = 0;
    int depth = 0;      // folder levels below the device's root that a file may lie in
    int nameLength = 0; // of a file's or folder's name, in bytes or in characters
    bool lengthInBytes = true;
    Letters letters = Letters::kAny;
    Tags tags = Tags::kAsTheyCome;
    int coverPixels = 0;  // the longest side of a cover; covers must be baseline JPEGs
    bool mp3Only = false; // other audio is converted, or left out
    int highestRate = 0;  // Hz
    int highestKbps = 0;
    // The player plays folders in the order of their names: the folders of a set of playlists
    // are numbered in the order the playlists joined ("01 Road", "02 Chill").
    bool numberedFolders = false;

    // The built-in profiles' names, "any" first.
    static std::vector<std::string> BuiltInNames();

    // The profile of that name: built in, or one of the user's lines (userProfiles, one a line);
    // nothing when there is none, or when its line does not read (why then says what is wrong).
    static std::optional<PlayerProfile> Named(
        std::string_view name, std::string_view userProfiles, std::string* why = nullptr);

    // The names of the user's own profiles, in their order.
    static std::vector<std::string> UserNames(std::string_view userProfiles);

    // The limits in words, one "limit=value" after the other, as a user's line writes them.
    std::string Describe() const;

    // What the profile is for, in a line: a built-in one's player, or that it is the user's own.
    std::string Purpose() const;

    bool IsAny() const;

    // The names that the player takes on the file system of fileSystem's policy.
    platform::NamePolicy Names(const platform::NamePolicy& fileSystem) const;
};
