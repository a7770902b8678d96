#pragma once

#include <optional>
#include <string>
#include <vector>

#include "output/JobPlan.h"
#include "output/PlaylistSet.h"

class CJobQuestions;
class CJobWindow;
class CZobrelApp;

// What a sync of a set would do, member by member and in all, before anything changes.
struct SetPreview
{
    struct Member
    {
        enum class State {
            kSynced,     // updated from its playlist
            kJoins,      // new in the set: its folder is made
            kLeaves,     // its folder goes
            kStays,      // leaves the set, but its folder holds what Zobrel did not make
            kNotSynced,  // its playlist cannot be read, or none of its songs is there
            kNotRemoved, // its removal was agreed to earlier; it goes without a question
        };
        PlaylistSet::Member record;
        State state = State::kSynced;
        int add = 0;
        int keep = 0;
        int rename = 0;
        int remove = 0;
        unsigned long long bytes = 0; // to write
        std::string why;              // kNotSynced: why
        RoomNeeded room;
        int files = 0;   // what the player counts of the folder when the sync is done
        int folders = 0; // the member's folder and its subfolders
    };

    std::vector<Member> members; // in the set's order
    int add = 0;
    int keep = 0;
    int rename = 0;
    int remove = 0;
    unsigned long long bytes = 0;
    bool roomKnown = true;
    unsigned long long needed = 0; // in blocks, as the room check counts it
    unsigned long long free = 0;   // what the device has, with what the removals give back
    unsigned long long total = 0;  // the device's size; 0 where it does not tell

    // The share of the device taken once the sync is done (0 to 1); negative where not known.
    double FullAfter() const;

    // Whether the sync removes songs or a folder that nobody agreed to remove before.
    bool AsksFirst() const;
    // Whether a member is left as it stands because its playlist or its songs are not there.
    bool LeavesAnyUnsynced() const;
};

// A set of playlists kept on one device, each in a folder of its own, synced as one job: every
// member planned first, the preview shown, the room and the player's limits counted over the set,
// one question where anything goes, then the record written, the leaving members' folders removed,
// and each member's folder updated in place by its own job.
class CSetJob
{
public:
    struct Request
    {
        std::string device;                 // the device's folder, ending with a separator
        std::vector<std::string> playlists; // full paths: they join the set, or are synced
        bool syncAll = false;               // every member is synced
        std::vector<std::string> leaving;   // members that leave, by their names
    };

    explicit CSetJob(Request request);

    // The set's record read and the request applied to it; why says what stopped it: a record
    // that cannot be read, or a request that names no such member or gives two playlists one folder.
    enum class Opened { kOpened, kUsageError, kUnreadable };
    Opened Open(std::string& why);

    // Every member planned by its own job (its messages shown in window), the leaving ones looked
    // at, and the set's room and player limits counted.
    void Plan(CJobWindow& window, CJobQuestions& questions);

    const SetPreview& Preview() const { return m_preview; }
    // The preview as lines: one a member, then the whole set's.
    std::string PreviewText(const CJobWindow& window) const;
    // Why the set cannot be synced as planned (no room, the player's limits); empty where it can.
    std::string Refusal(const CJobWindow& window) const;

    // The record written with every member as it will stand, then the leaving members' folders
    // removed; false, with why, where the record cannot be written (nothing was changed then).
    // A folder that cannot be removed stays in the set as leaving, told in whyNot.
    bool Begin(std::string& why, std::string& whyNot, const CJobWindow& window);

    // The whole sync as the window tells it: planned, shown, asked where anything goes, then every
    // member's job run by app in its folder, and a line for each at the end. False where it ended
    // before the members' jobs, with the message shown.
    bool Sync(CJobWindow& window, CJobQuestions& questions, CZobrelApp& app);

    // The members to sync, in the set's order: their playlists and folders.
    std::vector<PlaylistSet::Member> ToSync() const;

    // The folder of a member in the device's folder, ending with a separator.
    std::string FolderOf(const PlaylistSet::Member& member) const;

private:
    void PlanMember(SetPreview::Member& member, CJobWindow& window, CJobQuestions& questions);
    void LookAtLeaving(SetPreview::Member& member) const;
    std::string NewFolderName(const std::string& playlist) const;
    bool Syncs(const PlaylistSet::Member& member) const;

    Request m_request;
    std::optional<PlaylistSet> m_recorded; // as the device held it when the job opened
    PlaylistSet m_set;                     // as recorded, with the request applied
    std::vector<std::string> m_leaving;    // folders of members that leave with this run
    SetPreview m_preview;
    // What the members that this run leaves alone hold, for the player's limits.
    int m_untouchedFiles = 0;
    int m_untouchedFolders = 0;
};
