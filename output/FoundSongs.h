#pragma once

#include <optional>
#include <string>
#include <vector>

#include "SongLoudness.h"
#include "platform/FileSystem.h"

// The songs of a playlist after the search for their files: the files found, in playlist order,
// and the entries that name no file, as people read them (see CSongLocator::Readable).
struct FoundSongs
{
    std::vector<std::string> present;
    std::vector<std::string> missing;
    std::vector<std::string> missingPaths;   // the missing entries as the playlist gave their paths
    std::vector<platform::SourceFile> files; // what the search saw of each present song
    std::vector<std::string> leftOut;        // what the mp3 filter left out
    // Per present song when the job looks at the songs' content: the error of the file system that
    // met the look (a disk's read error), 0 where none did. Such a song fails in its turn: what it
    // holds could not be told, and copied as it is it may be a song the player does not take.
    std::vector<int> readErrors;
    // Per present song when the job converts: the duration of a song whose MP3 copy is made from
    // its audio; nothing for a song copied as it is. Empty when the job converts nothing.
    std::vector<std::optional<double>> conversions;

    // Per present song when the job converts: true for MP3 audio under a name that does not end in
    // ".mp3", whose copy takes that ending so that players that go by it play it.
    std::vector<bool> namedAsMp3;

    // Per present song when the job looks at the songs' content: true for MP3 audio, whose "MP3
    // copy" for a player that wants other tags is the song with its tags rewritten.
    std::vector<bool> mp3;

    // Per present song when the job tags or evens out loudness: what its MP3 copy gets of it.
    // Empty when it does not.
    std::vector<SongLoudness> loudness;

    // Per present song when the job makes an Audio CD: its length, title and artist as its file
    // tells them, for the discs' layout before the songs are decoded, and for their text.
    struct Facts
    {
        double seconds = 0;
        std::string title;
        std::string artist;
    };
    std::vector<Facts> facts;
    // Every song is decoded whole (the tracks of an Audio CD): each is measured and evened out as
    // decoded samples, an MP3 too.
    bool everyDecoded = false;

    // Whether the song's level is set on its decoded samples.
    bool Decoded(size_t song) const { return everyDecoded || Converts(song); }
    bool Converts(size_t song) const { return !conversions.empty() && conversions[song].has_value(); }
    bool IsMp3(size_t song) const { return !mp3.empty() && mp3[song]; }
    int ReadError(size_t song) const { return readErrors.empty() ? 0 : readErrors[song]; }
    bool TakesMp3Name(size_t song) const { return !namedAsMp3.empty() && namedAsMp3[song]; }
};
