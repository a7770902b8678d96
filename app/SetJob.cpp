/*
 * Turns a request about a set of playlists into planned and recorded changes on one device. Open
 * reads the device's record into m_recorded and applies the request to a copy, m_set; Plan then
 * gives the members that this run touches a state and counts in m_preview. PreviewText, Refusal,
 * Begin and ToSync work from that preview, so Plan has to run before them. Begin writes the record
 * before it clears a folder, so that an interrupted removal can be taken up by the next run. Sync
 * drives everything after Open, and leaves the copying to the application's own playlist jobs.
 */
#include "SetJob.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <unordered_set>

#include "JobQuestions.h"
#include "JobSettings.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"
#include "ZobrelApp.h"
#include "output/FolderSnapshot.h"
#include "output/Manifest.h"
#include "platform/DirectoryClearer.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"

using MessageCatalogue::Format;
using State = SetPreview::Member::State;

namespace {

// The playlist's name as the set shows it: its file's name without its folder and ending.
std::string NameOf(const PlaylistSet::Member& member)
{
    const std::string name = platform::PathParts::Split(member.playlist).fname;
    // A path whose file name has nothing before its ending gives an empty name; the member's
    // folder name stands in, so that a message still names the member.
    return name.empty() ? member.folder : name;
}

// The states whose member gets a job of its own. The totals, the question and ToSync share this
// test, so a new state that writes to a member's folder belongs here too.
bool ChangesTheDevice(State state)
{
    return state == State::kSynced || state == State::kJoins;
}

// The states that Begin records as leaving and whose folders it clears. kStays is not among them:
// such a member drops out of the record and its folder is left alone.
bool Goes(State state)
{
    return state == State::kLeaves || state == State::kNotRemoved;
}

} // namespace

bool SetPreview::AsksFirst() const
{
    // A member that leaves asks even when it has no copies to remove. One in kNotRemoved does not,
    // because its removal was agreed to in an earlier run.
    return std::any_of(members.begin(), members.end(), [](const Member& member) {
        return member.state == State::kLeaves || (ChangesTheDevice(member.state) && member.remove > 0);
    });
}

double SetPreview::FullAfter() const
{
    if (!roomKnown || total == 0) {
        return -1;
    }
    // The sizes are unsigned, so a plain subtraction would wrap to a huge number when more is
    // needed than is free. With total 1000, free 300 and needed 100, left is 200 and the share
    // taken is 0.8.
    const unsigned long long left = free > needed ? free - needed : 0;
    // The free figure includes what removals give back and can reach the total; the comparison
    // keeps total - left from wrapping then.
    return left >= total ? 0.0 : static_cast<double>(total - left) / static_cast<double>(total);
}

bool SetPreview::LeavesAnyUnsynced() const
{
    return std::any_of(
        members.begin(), members.end(), [](const Member& member) { return member.state == State::kNotSynced; });
}

CSetJob::CSetJob(Request request)
    : m_request(std::move(request))
{ }

// The steps build on each other: the new playlists join m_set first, then the leaving names are
// looked up in it. m_recorded stays as read, since Plan and Begin compare against it later.
CSetJob::Opened CSetJob::Open(std::string& why)
{
    int error = 0;
    m_recorded = PlaylistSet::Read(m_request.device, error);
    if (error != 0) {
        why = Format(
            MessageCatalogue::kSetUnreadable, m_request.device + PlaylistSet::kFileName, platform::ErrorText(error));
        return Opened::kUnreadable;
    }
    // Without a record, and without an error, the set starts empty and the requested playlists
    // become its first members.
    m_set = m_recorded.value_or(PlaylistSet {});
    const platform::NamePolicy policy = platform::NamePolicy::ForFolder(m_request.device);
    for (const std::string& playlist : m_request.playlists) {
        // Membership goes by the exact playlist path. As m_set grows within this loop, a path
        // given twice in one request joins once.
        const bool member = std::any_of(m_set.members.begin(), m_set.members.end(),
            [&playlist](const PlaylistSet::Member& known) { return known.playlist == playlist; });
        if (member) {
            continue;
        }
        const std::string folder = NewFolderName(playlist);
        for (const PlaylistSet::Member& known : m_set.members) {
            // The names are compared by the keys of the device's naming policy, not letter by
            // letter, so that two names the policy takes for the same do not end up as one folder
            // with two owners.
            if (policy.Key(known.folder) == policy.Key(folder)) {
                why = "'" + known.playlist + "' and '" + playlist + "' would share the folder '" + folder + "' in "
                    + m_request.device + "; give them one at a time";
                return Opened::kUsageError;
            }
        }
        m_set.members.push_back({folder, playlist, false});
    }
    for (const std::string& name : m_request.leaving) {
        const PlaylistSet::Member* member = m_set.Find(name);
        if (member == nullptr) {
            why = Format(MessageCatalogue::kSetNoSuchMember, m_request.device, name);
            return Opened::kUsageError;
        }
        // The folder name is copied because it is what identifies a member from here on: Plan and
        // Begin match by folder. Naming a member twice does no harm, as the list is only searched.
        m_leaving.push_back(member->folder);
    }
    if (m_set.members.empty()) {
        why = Format(MessageCatalogue::kNoSet, m_request.device);
        return Opened::kUsageError;
    }
    return Opened::kOpened;
}

// Named after the playlist; for a player that plays folders in name order, numbered after the
// members so far, so that it plays them in the order they joined.
std::string CSetJob::NewFolderName(const std::string& playlist) const
{
    std::string title = platform::PathParts::Split(playlist).fname;
    title = title.empty() ? "playlist" : title;
    const PlayerProfile player = CJobSettings().Player().value_or(PlayerProfile {});
    if (player.numberedFolders) {
        int highest = 0;
        for (const PlaylistSet::Member& member : m_set.members) {
            // atoi reads the digits at the start and gives 0 for a name without them. Taking the
            // highest number, not the count of members, keeps a newcomer behind the others when an
            // earlier one has left: with 01 and 05 there, the next is 6.
            highest = std::max(highest, std::atoi(member.folder.c_str()));
        }
        const std::string number = std::to_string(highest + 1);
        // Pads to two digits so that name order is number order: 6 gives "06 Title" and 12 gives
        // "12 Title". The size test comes before the subtraction because sizes are unsigned.
        title = std::string(number.size() < 2 ? 2 - number.size() : 0, '0') + number + ' ' + title;
    }
    const platform::NamePolicy policy = player.Names(platform::NamePolicy::ForFolder(m_request.device));
    // The number is already in front here, so the policy judges the folder name as a whole.
    return policy.Accept(title, {}, {});
}

std::string CSetJob::FolderOf(const PlaylistSet::Member& member) const
{
    // Relies on the device's path ending with a separator; none is put between it and the folder.
    return m_request.device + member.folder + platform::kNativeSeparator;
}

bool CSetJob::Syncs(const PlaylistSet::Member& member) const
{
    return m_request.syncAll
        || std::find(m_request.playlists.begin(), m_request.playlists.end(), member.playlist)
        != m_request.playlists.end();
}

void CSetJob::Plan(CJobWindow& window, CJobQuestions& questions)
{
    // Starting from a fresh preview lets Plan run again without adding to earlier totals.
    m_preview = SetPreview {};
    // The folders in the record as it was read. A member of m_set that is not among them was added
    // by this request, which is what tells kJoins from kSynced.
    std::unordered_set<std::string> known;
    for (const PlaylistSet::Member& member : m_recorded.value_or(PlaylistSet {}).members) {
        known.insert(member.folder);
    }
    int untouchedFiles = 0;
    int untouchedFolders = 0;
    for (const PlaylistSet::Member& record : m_set.members) {
        SetPreview::Member member;
        member.record = record;
        const bool leaves = std::find(m_leaving.begin(), m_leaving.end(), record.folder) != m_leaving.end();
        // Leaving is tested before syncing, so a member that is both named to leave and asked to
        // sync leaves. The mark in the record wins over this run's request, which spares a second
        // question. LookAtLeaving may still turn either state into kStays.
        if (record.leaving || leaves) {
            member.state = record.leaving ? State::kNotRemoved : State::kLeaves;
            LookAtLeaving(member);
        } else if (Syncs(record)) {
            member.state = known.contains(record.folder) ? State::kSynced : State::kJoins;
            PlanMember(member, window, questions);
        } else {
            // A member that this run leaves alone still counts for the player's limits.
            if (const std::optional<CManifest> manifest = CManifest::ReadFrom(FolderOf(record))) {
                untouchedFiles += static_cast<int>(manifest->copies.size() + manifest->playlists.size());
                untouchedFolders += static_cast<int>(manifest->folders.size()) + 1;
            }
            // The member gets no entry in the preview; Begin takes a missing entry to mean that
            // the member stays in the set.
            continue;
        }
        m_preview.members.push_back(std::move(member));
    }
    unsigned long long device = 0;
    unsigned long long reclaimable = 0;
    for (const SetPreview::Member& member : m_preview.members) {
        // Members in kNotSynced or kStays add nothing to these totals, as their folders are not
        // touched.
        if (ChangesTheDevice(member.state)) {
            m_preview.add += member.add;
            m_preview.keep += member.keep;
            m_preview.rename += member.rename;
            m_preview.remove += member.remove;
            m_preview.bytes += member.bytes;
            m_preview.needed += member.room.needed;
            m_preview.roomKnown = m_preview.roomKnown && member.room.known;
            // Assigned, not added: the members share one device, so its free space must count
            // once, while the room they need is summed.
            device = member.room.device;
        } else if (Goes(member.state)) {
            m_preview.remove += member.remove;
        }
        reclaimable += member.room.reclaimable;
    }
    // No member supplied a figure, for instance when the run only removes folders, so the device
    // is asked directly.
    if (device == 0) {
        const std::optional<platform::FreeSpace> space = platform::FreeSpaceFor(m_request.device);
        m_preview.roomKnown = m_preview.roomKnown && space.has_value();
        device = space ? space->bytes : 0;
    }
    // With 500 free on the device and two members giving back 200 and 100, the set has 800 to work
    // with. The room is judged over the whole set, so one member's removals can make place for
    // another's songs.
    m_preview.free = device + reclaimable;
    if (const std::optional<platform::FreeSpace> space = platform::FreeSpaceFor(m_request.device)) {
        m_preview.total = space->total;
    }
    m_untouchedFiles = untouchedFiles;
    m_untouchedFolders = untouchedFolders;
}

void CSetJob::PlanMember(SetPreview::Member& member, CJobWindow& window, CJobQuestions& questions)
{
    const std::string& playlist = member.record.playlist;
    // Tested before planning, so that one unreadable playlist leaves its own member as it stands
    // and the rest of the set goes on.
    if (const int error = platform::OpensForReading(playlist); error != 0) {
        member.state = State::kNotSynced;
        member.why = platform::ErrorText(error);
        return;
    }
    // Planning uses an application object of its own for each member; the one that Sync was given
    // is kept for the real jobs.
    CZobrelApp app(window, questions);
    app.AsSetMember(FolderOf(member.record));
    JobPlan job;
    if (!app.PlanJob(playlist, job)) {
        member.state = State::kNotSynced;
        member.why = MessageCatalogue::Load(MessageCatalogue::kSetPlaylistNotRead);
        return;
    }
    // Without a song there (the library's drive not mounted, say), the member's folder is not touched.
    if (job.songs.present.empty()) {
        member.state = State::kNotSynced;
        member.why = Format(MessageCatalogue::kSetSongsNotThere, static_cast<int>(job.songs.missing.size()));
        return;
    }
    std::unordered_set<std::string> folders;
    for (const PlannedSong& planned : job.copies->songs) {
        switch (planned.action) {
        case PlannedSong::Action::kCopy:
        case PlannedSong::Action::kConvert:
            ++member.add;
            break;
        case PlannedSong::Action::kKeep:
            ++member.keep;
            break;
        case PlannedSong::Action::kRename:
            ++member.rename;
            break;
        }
        if (!planned.folder.empty()) {
            // A set, because many songs share a subfolder: songs in A, A and B make two
            // subfolders, and with the member's own folder 3 are counted.
            folders.insert(planned.folder);
        }
    }
    member.remove = static_cast<int>(job.copies->removals.size());
    member.bytes = job.copies->BytesToWrite(job.songs);
    member.room = job.room;
    // Ten planned songs, two kept although their songs are missing, and a playlist for players
    // make 13 files.
    member.files
        = static_cast<int>(job.copies->songs.size() + job.copies->keptMissing.size()) + (job.playlist.empty() ? 0 : 1);
    member.folders = static_cast<int>(folders.size()) + 1;
}

// A leaving member's folder goes only where it holds nothing but what Zobrel made there.
void CSetJob::LookAtLeaving(SetPreview::Member& member) const
{
    const std::string folder = FolderOf(member.record);
    // The state stands with nothing to remove. Begin finds no folder either and lets the member
    // drop out of the record.
    if (!platform::Exists(folder)) {
        return;
    }
    const CFolderSnapshot snapshot = CFolderSnapshot::Take(folder);
    const std::optional<CManifest> manifest
        = snapshot.manifestText ? CManifest::Parse(*snapshot.manifestText) : std::nullopt;
    // A removal killed after the manifest went (it goes last of the files) leaves empty folders.
    const bool onlyFolders = std::all_of(snapshot.Entries().begin(), snapshot.Entries().end(),
        [](const CFolderSnapshot::Entry& entry) { return entry.kind == CFolderSnapshot::Entry::Kind::kFolder; });
    // This also holds for a folder with no entries at all, since all_of is true for an empty
    // range. Without this step the lack of a manifest below would turn the member into kStays.
    if (onlyFolders) {
        return;
    }
    // Without a readable manifest nothing shows which files the program made, so the folder is
    // kept, just as when something foreign lies in it. This applies to a removal agreed to earlier
    // as well.
    if (!manifest || manifest->ForeignEntries(snapshot).Any()) {
        member.state = State::kStays;
        return;
    }
    member.remove = static_cast<int>(manifest->copies.size());
    member.room.reclaimable = snapshot.Reclaimable();
}

std::string CSetJob::PreviewText(const CJobWindow& window) const
{
    std::string text;
    for (const SetPreview::Member& member : m_preview.members) {
        const std::string name = window.Shown(NameOf(member.record));
        const std::string folder = window.Shown(FolderOf(member.record));
        switch (member.state) {
        case State::kSynced:
            text += Format(MessageCatalogue::kSetMember, name, member.add, member.keep, member.rename, member.remove,
                TextFormat::Size(member.bytes));
            break;
        case State::kJoins:
            text += Format(MessageCatalogue::kSetMemberJoins, name, member.add, TextFormat::Size(member.bytes));
            break;
        case State::kLeaves:
        case State::kNotRemoved:
            text += Format(MessageCatalogue::kSetMemberLeaves, name, folder, member.remove);
            break;
        case State::kStays:
            text += Format(MessageCatalogue::kSetMemberFolderStays, name, folder);
            break;
        case State::kNotSynced:
            text += Format(MessageCatalogue::kSetMemberNotSynced, name, member.why, folder);
            break;
        }
        text += '\n';
    }
    // Shows 0 left, not a wrapped number, when the set does not fit. With 900 needed and 700 free,
    // Refusal names the missing 200.
    const unsigned long long left = m_preview.free > m_preview.needed ? m_preview.free - m_preview.needed : 0;
    text += Format(MessageCatalogue::kSetInAll, m_preview.add, m_preview.keep, m_preview.rename, m_preview.remove,
        TextFormat::Size(m_preview.bytes), TextFormat::Size(left));
    return text + '\n';
}

// The first obstacle found is the one told: room, then files, then folders. Where the room is not
// known, that test is passed over.
std::string CSetJob::Refusal(const CJobWindow& window) const
{
    if (m_preview.roomKnown && m_preview.needed > m_preview.free) {
        return Format(MessageCatalogue::kSetNoRoom, window.Shown(m_request.device),
            TextFormat::Size(m_preview.needed - m_preview.free), TextFormat::Size(m_preview.needed),
            TextFormat::Size(m_preview.free));
    }
    // The player counts the files and folders of the whole device, not of one member.
    const PlayerProfile player = CJobSettings().Player().value_or(PlayerProfile {});
    int files = m_untouchedFiles;
    int folders = m_untouchedFolders;
    for (const SetPreview::Member& member : m_preview.members) {
        files += member.files;
        folders += member.folders;
    }
    // A limit of 0 means that the player sets none. Reaching the limit exactly is allowed: at 500,
    // 500 files pass and 501 are refused.
    if (player.filesInAll > 0 && files > player.filesInAll) {
        return Format(MessageCatalogue::kPlayerFiles, player.filesInAll, files);
    }
    if (player.foldersInAll > 0 && folders > player.foldersInAll) {
        return Format(MessageCatalogue::kPlayerFolders, player.foldersInAll, folders);
    }
    return {};
}

// Needs the preview from Plan: with an empty one, every member would be recorded as staying,
// including those marked as leaving.
bool CSetJob::Begin(std::string& why, std::string& whyNot, const CJobWindow& window)
{
    PlaylistSet record;
    for (PlaylistSet::Member member : m_set.members) {
        const auto planned = std::find_if(m_preview.members.begin(), m_preview.members.end(),
            [&member](const SetPreview::Member& seen) { return seen.record.folder == member.folder; });
        const State state = planned == m_preview.members.end() ? State::kSynced : planned->state;
        if (state == State::kStays) {
            continue; // it left the set; its folder is no longer the set's
        }
        // Set anew from the state, so a member in kNotSynced keeps its place in the set and its
        // folder.
        member.leaving = Goes(state);
        record.members.push_back(std::move(member));
    }
    // A record that stands as it will be is not written again: a sync that changes nothing
    // changes nothing on the device.
    const bool unchanged = m_recorded && m_recorded->Text() == record.Text();
    if (const int error = unchanged ? 0 : record.Write(m_request.device); error != 0) {
        why = Format(MessageCatalogue::kSetNotRecorded, window.Shown(m_request.device + PlaylistSet::kFileName),
            platform::ErrorText(error));
        return false;
    }
    // The record lists a leaving member until its folder is gone: a run killed meanwhile finishes it.
    PlaylistSet after;
    for (const PlaylistSet::Member& member : record.members) {
        if (!member.leaving) {
            after.members.push_back(member);
            continue;
        }
        const std::string folder = FolderOf(member);
        if (!platform::Exists(folder)) {
            continue;
        }
        // The manifest's name is handed over so that it goes last of the files. A removal cut
        // short then still has the manifest by which LookAtLeaving can tell the program's own
        // files in the next run.
        const platform::ClearReport report = platform::DirectoryClearer::Clear(folder, CManifest::kFileName);
        if (!report.Complete()) {
            whyNot += Format(MessageCatalogue::kSetFolderNotRemoved, window.Shown(folder), window.Shown(NameOf(member)),
                          report.firstReason)
                + '\n';
            // Kept with its leaving mark, so the next Plan gives it kNotRemoved and it is tried
            // again without a question.
            after.members.push_back(member);
        }
    }
    // The second list is the first one less some members, so equal sizes mean equal lists and no
    // second write.
    if (after.members.size() != record.members.size()) {
        // A failure here is told but does not stop the sync: the first record still lists the
        // member as leaving, and a later run finds its folder gone and drops it.
        if (const int error = after.Write(m_request.device); error != 0) {
            whyNot += Format(MessageCatalogue::kSetNotRecorded, window.Shown(m_request.device + PlaylistSet::kFileName),
                          platform::ErrorText(error))
                + '\n';
        }
    }
    m_set = after;
    return true;
}

bool CSetJob::Sync(CJobWindow& window, CJobQuestions& questions, CZobrelApp& app)
{
    window.ShowMessage(MessageCatalogue::kSetPlanning);
    Plan(window, questions);
    // Kept as text because a failure message replaces the status in CStatusWindow; putting the
    // preview in front keeps it readable beside the reason.
    const std::string preview = PreviewText(window);
    if (const std::string refusal = Refusal(window); !refusal.empty()) {
        window.FailWithText(preview + refusal);
        return false;
    }
    // An answer other than kYes ends the sync, and up to here the set's record and folders are
    // unchanged.
    if (m_preview.AsksFirst()
        && questions.AskSetSync(
               preview + MessageCatalogue::Load(MessageCatalogue::kSetRemoveQuestion), m_preview.FullAfter())
            != DialogResult::kYes) {
        window.FailWithText(preview + MessageCatalogue::Load(MessageCatalogue::kSetStopped));
        return false;
    }
    // The record is written into this folder, so it is made before Begin, but after the refusal
    // and the question.
    platform::MakeFolderIfMissing(m_request.device);
    std::string why;
    std::string notRemoved;
    if (!Begin(why, notRemoved, window)) {
        window.FailWithText(preview + why);
        return false;
    }
    std::string summary = notRemoved;
    for (const PlaylistSet::Member& member : ToSync()) {
        // One application object serves all the jobs, so it is pointed at the member's folder
        // before each.
        app.AsSetMember(FolderOf(member));
        const JobOutcome outcome = app.ProcessPlaylist(member.playlist);
        summary += (outcome.end == JobOutcome::End::kFinished
                           ? Format(MessageCatalogue::kSetMemberSynced, window.Shown(NameOf(member)), outcome.copied,
                               outcome.kept)
                           : Format(MessageCatalogue::kSetMemberStopped, window.Shown(NameOf(member))))
            + '\n';
        // Looked at after the member's line is added, so the job that was interrupted is still
        // told in the summary.
        if (platform::Interruption::Requested()) {
            break;
        }
    }
    // Takes the application object out of the last member's folder, so that a later job does not
    // land there.
    app.AsSetMember({});
    for (const SetPreview::Member& member : m_preview.members) {
        if (member.state == State::kNotSynced) {
            summary += Format(MessageCatalogue::kSetMemberNotSynced, window.Shown(NameOf(member.record)), member.why,
                           window.Shown(FolderOf(member.record)))
                + '\n';
        }
    }
    // This replaces the status text in CStatusWindow, and with it what the members' jobs showed;
    // the summary was gathered apart for that reason and is appended afterwards.
    window.ShowMessage(MessageCatalogue::kFinished);
    window.AppendText("\n\n" + Format(MessageCatalogue::kSetSyncedOn, window.Shown(m_request.device)) + '\n' + summary);
    window.FinishJob();
    // Also true when a member's job stopped early; the summary tells which did.
    return true;
}

// Reads the preview, not m_set, so members that could not be planned or that this run leaves alone
// are not in the list.
std::vector<PlaylistSet::Member> CSetJob::ToSync() const
{
    std::vector<PlaylistSet::Member> members;
    for (const SetPreview::Member& member : m_preview.members) {
        if (ChangesTheDevice(member.state)) {
            members.push_back(member.record);
        }
    }
    return members;
}
