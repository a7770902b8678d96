#include "OutputPlanner.h"

#include <unordered_set>

#include "DevicePlaylist.h"
#include "FolderSnapshot.h"
#include "platform/FileSystem.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"

namespace {

std::string WithoutTrailingSlash(const std::string& folder)
{
    return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

} // namespace

void COutputPlanner::Decide(const OutputSettings& settings, const std::string& playlistTitle,
    const CFolderSnapshot& folder, const platform::NamePolicy& policy, JobPlan& job)
{
    const std::string& target = job.target;
    job.playlist = settings.writePlaylist ? DevicePlaylist::NameFor(playlistTitle, policy) : std::string();
    std::optional<CManifest> earlier = folder.manifestText ? CManifest::Parse(*folder.manifestText) : std::nullopt;
    if (settings.update && earlier) {
        job.copies.emplace(job.songs, target, settings, std::move(earlier), folder, policy);
        if (!Clashes(*job.copies, job.playlist, folder, policy)) {
            job.updates = true;
            job.earlierPlaylists = job.copies->earlier->playlists;
            job.earlierText = *folder.manifestText;
        } else {
            earlier = std::move(job.copies->earlier);
            job.copies.reset();
        }
    }
    if (!job.copies) {
        job.copies.emplace(job.songs, target, settings, std::nullopt, folder, policy);
        job.erases = folder.exists;
        job.foreign = (earlier ? *earlier : CManifest()).ForeignEntries(folder);
        job.asks = folder.exists && (!settings.clean || job.foreign.Any());
    }
    job.room = RoomFor(job, folder);
}

// True when the update would put a copy, a folder or the playlist where something stands that no
// job made: the user's own file, which only the erase question may take, or a link in place of a
// subfolder.
bool COutputPlanner::Clashes(const CCopyPlan& plan, const std::string& playlist, const CFolderSnapshot& folder,
    const platform::NamePolicy& policy)
{
    // Names as the file system tells them apart (FAT ignores letter case).
    std::unordered_set<std::string> own;
    for (const std::string& name : plan.earlier->OwnNames()) {
        own.insert(policy.Key(name));
    }
    std::unordered_set<std::string> standing;
    for (const CFolderSnapshot::Entry& entry : folder.Entries()) {
        standing.insert(policy.Key(entry.name));
    }
    auto foreign = [&](const std::string& name) {
        const std::string key = policy.Key(name);
        return !own.contains(key) && standing.contains(key);
    };
    for (const PlannedSong& planned : plan.songs) {
        if (planned.action != PlannedSong::Action::kKeep && foreign(planned.name)) {
            return true;
        }
    }
    // A subfolder must be a folder of the output folder's own: copies never go through a link.
    for (const std::string& subfolder : plan.folders) {
        const CFolderSnapshot::Entry* entry = folder.Find(WithoutTrailingSlash(subfolder));
        if (entry != nullptr && entry->kind != CFolderSnapshot::Entry::Kind::kFolder) {
            return true;
        }
    }
    return !playlist.empty() && foreign(playlist);
}

// Every copy (an MP3 as much as its duration will take), and every new folder, takes whole blocks
// of its file system; an output folder that will be erased first gives back what its own files
// take. An update removes earlier copies only once their songs' new copies stand, so their room
// counts only where it is short without them: then as many go first as the room demands. A copy
// that replaces its song's earlier copy under the same name gives that room back as it is named.
RoomNeeded COutputPlanner::RoomFor(JobPlan& job, const CFolderSnapshot& folder)
{
    RoomNeeded room;
    if (!folder.roomKnown) {
        return room;
    }
    CCopyPlan& plan = *job.copies;
    for (const PlannedSong& planned : plan.songs) {
        if (planned.Made()) {
            room.needed += folder.Blocks(plan.ExpectedBytes(planned, job.songs));
        }
    }
    for (const std::string& subfolder : plan.folders) {
        const CFolderSnapshot::Entry* entry = folder.Find(WithoutTrailingSlash(subfolder));
        const bool stands = entry != nullptr && entry->kind == CFolderSnapshot::Entry::Kind::kFolder;
        room.needed += job.erases || !stands ? folder.blockSize : 0;
    }
    room.free
        = folder.freeBytes + (job.erases ? folder.Reclaimable() : plan.replacedInPlace - plan.largestReplacedInPlace);
    room.device = folder.freeBytes;
    room.reclaimable = room.free - folder.freeBytes + (job.erases ? 0 : plan.RemovableBytes(folder));
    if (room.needed > room.free) {
        room.free += plan.RemoveFirstFor(room.needed - room.free, folder);
    }
    room.known = true;
    return room;
}

COutputPlanner::Refusal COutputPlanner::RefusalToErase(const std::string& target, const std::string& playlistPath,
    const std::vector<std::string>& songs, const std::vector<platform::SourceFile>& files)
{
    if (platform::IsSymbolicLink(target)) {
        return Refusal::kNone; // only the link is removed; what it points to stays
    }
    const std::string canonicalTarget = platform::CanonicalPath(target);
    if (canonicalTarget.empty()) {
        return Refusal::kNone; // nothing there that clearing could reach
    }
    if (canonicalTarget == "/") {
        return Refusal::kTooWide;
    }
    if (const auto home = platform::HomeDirectory()) {
        const std::string canonicalHome = platform::CanonicalPath(*home);
        if (!canonicalHome.empty() && platform::IsSameOrBelow(canonicalHome, canonicalTarget)) {
            return Refusal::kTooWide;
        }
    }
    m_canonicalFolders.clear();
    if (IsInside(playlistPath, canonicalTarget)) {
        return Refusal::kHoldsSongs;
    }
    const bool seen = files.size() == songs.size();
    for (size_t index = 0; index < songs.size(); ++index) {
        if (IsInside(songs[index], canonicalTarget, seen ? &files[index] : nullptr)) {
            return Refusal::kHoldsSongs;
        }
    }
    return Refusal::kNone;
}

// True when erasing the folder would take the file at path with it: its folder lies in the
// erased folder, or it is a link to a file that does. Missing files are never inside. seen: what the
// search saw of the file, which spares looking at it again.
bool COutputPlanner::IsInside(
    const std::string& path, const std::string& canonicalFolder, const platform::SourceFile* seen)
{
    const platform::EntryKind kind = seen == nullptr ? platform::KindOf(path)
        : seen->throughLink                          ? platform::EntryKind::kSymbolicLink
                                                     : platform::EntryKind::kOther;
    if (kind == platform::EntryKind::kNone) {
        return false;
    }
    if (kind == platform::EntryKind::kSymbolicLink
        && platform::IsSameOrBelow(platform::CanonicalPath(path), canonicalFolder)) {
        return true;
    }
    const std::string folder = platform::ContainingFolder(path);
    auto found = m_canonicalFolders.find(folder);
    if (found == m_canonicalFolders.end()) {
        found = m_canonicalFolders.emplace(folder, platform::CanonicalPath(folder)).first;
    }
    return !found->second.empty() && platform::IsSameOrBelow(found->second, canonicalFolder);
}
