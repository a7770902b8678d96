#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The playlists that a device holds as one set, each in a folder of its own, kept in one hidden
// file at the device's folder beside the folders' manifests: a sync brings every member up to
// date, and a member that leaves keeps its record until its folder is gone, so that a sync killed
// while removing it finishes the removal without asking again.
//
// The file is text, one record a line, fields separated by tabs and escaped as a manifest's. The
// first line is "zobrel-set<TAB>1".
//   member<TAB>FOLDER<TAB>PLAYLIST
//   leaving<TAB>FOLDER<TAB>PLAYLIST
// FOLDER is the member's folder's name in the device's folder; PLAYLIST the playlist's full path as
// it was given. Records of other kinds are skipped, so later versions can add some.
struct PlaylistSet
{
    static constexpr const char* kFileName = ".zobrel-set";
    static constexpr size_t kLargestFile = 4 * 1024 * 1024;

    struct Member
    {
        std::string folder;
        std::string playlist;
        bool leaving = false; // its removal was agreed to; its folder goes at the next chance
    };
    std::vector<Member> members; // in the order they joined

    std::string Text() const;

    // The set recorded in folder ("…/stick/"); nothing where none is, or where the file is no
    // set's record. error: why an existing record could not be read, else 0.
    static std::optional<PlaylistSet> Read(const std::string& folder, int& error);
    static std::optional<PlaylistSet> Parse(std::string_view text);

    // Writes the record durably, or removes it where the set has no member left.
    int Write(const std::string& folder) const;

    // The member whose folder or playlist's name (without its folder and ending) is name; null for none.
    const Member* Find(std::string_view name) const;
};
