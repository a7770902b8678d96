#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "FoundSongs.h"
#include "Manifest.h"
#include "OutputSettings.h"
#include "media/Mp3Settings.h"

class CFolderSnapshot;
namespace platform {
class NamePolicy;
}

// One present song in the plan: where its copy goes and how it gets there.
struct PlannedSong
{
    enum class Action {
        kCopy,    // copied from the song
        kConvert, // the song's MP3, encoded from its audio
        kKeep,    // an earlier copy of the unchanged song already stands under the name
        kRename,  // an earlier copy of the unchanged song is moved to the name
    };
    Action action = Action::kCopy;
    size_t song = 0;    // index into the found songs
    std::string name;   // relative to the output folder, "/" between folders
    std::string folder; // relative, ending with "/"; empty for the output folder itself
    bool firstInFolder = false;
    std::string number; // the running number as the progress shows it
    // Kept copies: the earlier copy (its index in the earlier manifest), and where it stands now.
    // A restaged copy is moved out of its folder and back in its turn, so that on FAT the
    // folder's entries stand in playlist order.
    size_t earlier = 0;
    std::string from;
    bool restaged = false;

    // True when the job writes the copy, false when it keeps an earlier one.
    bool Made() const { return action == Action::kCopy || action == Action::kConvert; }
};

// An earlier copy that the plan does not keep. It goes once the copy that replaces it stands (the
// song's new copy), or, for a song that left the playlist, once every song had its turn; only
// where the room demands it does it go before the copies. Until it goes, the song stays on the
// device.
struct PlannedRemoval
{
    static constexpr size_t kNoReplacement = static_cast<size_t>(-1);

    size_t earlier = 0;                 // its index in the earlier manifest
    std::vector<std::string> places;    // where it stands as its record says; none that a kept copy uses
    size_t replacedBy = kNoReplacement; // the planned song of the same song
    bool first = false;                 // removed before the copies, for their room
    bool staged = false; // its first place is wanted by a copy (or on FAT, the folder is renewed): it waits aside
};

// What a job will do, decided before it changes anything on the disk: for every present song, in
// playlist order, its copy's name and folder and whether it is copied or an earlier copy is kept;
// and, when the job updates an earlier job's folder, which earlier copies go, when, and which stay
// for songs that are missing now. A song that the job converts gets a copy named with ".mp3". The
// dry run prints it, the room check adds it up, the job carries it out and the manifest records it.
// It is made from a snapshot of the folder alone.
class CCopyPlan
{
public:
    // The folders in which an update's kept copies wait for their turn start so.
    static constexpr std::string_view kStagingPrefix = CManifest::kStagingPrefix;

    // targetDir ends with a separator. With an earlier manifest the plan updates that job's folder:
    // an earlier copy is kept when its song is the same file, unchanged in size and modification
    // time, the copy was made alike (copied, or converted with the same settings), and it still
    // stands as the record says. policy: that of the output's file system, whose names the copies
    // take; on FAT the folders' entries must also stand in playlist order.
    CCopyPlan(const FoundSongs& songs, const std::string& targetDir, const OutputSettings& settings,
        std::optional<CManifest> earlier, const CFolderSnapshot& folder, const platform::NamePolicy& policy);

    // The manifest of the job whose folder the plan updates, if it does.
    std::optional<CManifest> earlier;

    media::Mp3Settings mp3; // how songs to convert are encoded
    std::vector<PlannedSong> songs;
    std::vector<PlannedRemoval> removals;
    std::vector<size_t> keptMissing;         // earlier copies of songs the playlist names that are missing now
    std::vector<std::string> folders;        // the subfolders that hold copies, in order, each ending with "/"
    std::vector<std::string> earlierFolders; // subfolders of the earlier job that no copy uses any more
    std::string staging; // the name of the folder in each folder where its copies wait, ending with "/"
    // The room of the earlier copies that new copies replace under the same name, each in one step
    // (the room of the largest is taken again before it is given back).
    unsigned long long replacedInPlace = 0;
    unsigned long long largestReplacedInPlace = 0;
    bool fatOrder = false;

    // True when carrying the plan out leaves the folder as it is: every copy kept where it stands.
    bool ChangesNothing() const;
    // About the bytes that copies and conversions will write; without copies, those of the
    // conversions alone (a disc image takes the songs copied as they are from their own files).
    unsigned long long BytesToWrite(const FoundSongs& found, bool copies = true) const;
    // About the bytes that the song's copy takes, for the progress before it is made.
    unsigned long long LikelyBytes(const PlannedSong& planned, const FoundSongs& found) const;
    // The bytes that the song's copy will take, for the room of a folder.
    unsigned long long ExpectedBytes(const PlannedSong& planned, const FoundSongs& found) const;
    // The most bytes that the copy of a planned song may take, for a disc, which cannot grow.
    unsigned long long MostBytes(const PlannedSong& planned, const FoundSongs& found) const;
    // The method that the manifest records for a planned song's copy.
    std::string MethodOf(const PlannedSong& planned, const FoundSongs& found) const;

    // Marks removals to go before the copies, in their order, until they give back at least the
    // bytes wanted (blocks: the file system's unit); the bytes they give back.
    unsigned long long RemoveFirstFor(unsigned long long wanted, const CFolderSnapshot& folder);
    // The bytes (in whole blocks) that all removals give back.
    unsigned long long RemovableBytes(const CFolderSnapshot& folder) const;

    // The staged name of the nth planned song, and of the nth removal: in the staging folder of the
    // folder where the copy stands.
    std::string StagedName(size_t index) const;
    std::string StagedRemovalName(size_t index) const;

private:
    class EarlierCopies;
    unsigned long long BytesBy(const PlannedSong& planned, const FoundSongs& found,
        unsigned long long (media::Mp3Settings::*measure)(double) const) const;
    void NameEverySong(const FoundSongs& found, const std::string& targetDir, const OutputSettings& settings,
        const platform::NamePolicy& policy, EarlierCopies* earlierCopies);
    // What the planned songs take, each name as the file system tells names apart: the places
    // where kept copies stand, the names the copies get (and the song that gets each), the folders
    // that get new entries, and each song's first planned copy.
    struct Taken
    {
        std::unordered_set<std::string> keptPlaces;
        std::unordered_map<std::string, size_t> plannedNames;
        std::unordered_set<std::string> changedFolders;
        std::unordered_map<std::string_view, size_t> songTurns;
    };
    Taken TakenBy(const FoundSongs& found, const platform::NamePolicy& policy) const;
    void PlanMoves(const Taken& taken, const platform::NamePolicy& policy);
    void PlanRemovals(const Taken& taken, const FoundSongs& found, const EarlierCopies& earlierCopies,
        const CFolderSnapshot& folder, const platform::NamePolicy& policy);
    static std::string StagingFolderIn(const CFolderSnapshot& folder);
};
