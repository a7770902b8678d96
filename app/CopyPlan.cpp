#include "CopyPlan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "CopyNamer.h"
#include "JobSettings.h"
#include "platform/NamePolicy.h"

namespace {

// Byte-for-byte copies; conversions name theirs by their settings.
constexpr const char* kCopyMethod = "copy";
constexpr std::string_view kMp3Extension = ".mp3";

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::string WithoutTrailingSlash(const std::string& folder)
{
    return folder.empty() ? folder : folder.substr(0, folder.size() - 1);
}

} // namespace

// The earlier copies of each song, in the earlier playlist order, not yet given to a planned song.
class CCopyPlan::EarlierCopies
{
public:
    EarlierCopies(const CManifest& earlier, const std::string& targetDir)
        : m_targetDir(targetDir)
    {
        for (size_t i = 0; i < earlier.copies.size(); ++i) {
            m_bySong[earlier.copies[i].song].push_back(i);
        }
        m_copies = &earlier.copies;
        m_used.assign(earlier.copies.size(), false);
    }

    // The first unused earlier copy of the song that can be kept, and where it stands; -1 if none.
    long Take(const std::string& song, const platform::SourceFile& file, const std::string& method, std::string& place)
    {
        const auto found = m_bySong.find(song);
        if (found == m_bySong.end()) {
            return -1;
        }
        for (const size_t index : found->second) {
            const CManifest::Copy& copy = (*m_copies)[index];
            if (m_used[index] || copy.method != method || copy.songSize != file.size
                || !SameTime(copy.songModified, file.modified)) {
                continue;
            }
            if (std::optional<std::string> standing = CManifest::PlaceOf(copy, m_targetDir)) {
                m_used[index] = true;
                place = std::move(*standing);
                return static_cast<long>(index);
            }
        }
        return -1;
    }

    bool Used(size_t index) const { return m_used[index]; }

private:
    std::string m_targetDir;
    const std::vector<CManifest::Copy>* m_copies = nullptr;
    std::unordered_map<std::string, std::vector<size_t>> m_bySong;
    std::vector<bool> m_used;
};

CCopyPlan::CCopyPlan(const FoundSongs& found, const std::string& targetDir, const CJobSettings& settings,
    std::optional<CManifest> earlierManifest, const platform::NamePolicy& policy)
    : earlier(std::move(earlierManifest))
    , mp3 {settings.m_nMp3Bitrate}
    , fatOrder(policy.IsFat())
{
    std::optional<EarlierCopies> earlierCopies;
    if (earlier) {
        earlierCopies.emplace(*earlier, targetDir);
    }
    NameEverySong(found, targetDir, settings, policy, earlierCopies ? &*earlierCopies : nullptr);
    if (earlier) {
        PlanMoves();
        PlanRemovals(*earlierCopies);
    }
}

// Every song gets its name and folder as a full run gives them, and the earlier copy it keeps.
void CCopyPlan::NameEverySong(const FoundSongs& found, const std::string& targetDir, const CJobSettings& settings,
    const platform::NamePolicy& policy, EarlierCopies* earlierCopies)
{
    CCopyNamer namer(targetDir, static_cast<int>(found.present.size()), settings, policy);
    std::string destination;
    songs.reserve(found.present.size());
    for (size_t index = 0; index < found.present.size(); ++index) {
        PlannedSong planned;
        planned.song = index;
        const bool converts = found.Converts(index);
        planned.action = converts ? PlannedSong::Action::kConvert : PlannedSong::Action::kCopy;
        planned.number = namer.NameNext(
            found.present[index], destination, planned.firstInFolder, converts ? kMp3Extension : std::string_view());
        planned.name = destination.substr(targetDir.size());
        planned.folder = namer.CurrentFolder().substr(targetDir.size());
        if (planned.firstInFolder && !planned.folder.empty()) {
            folders.push_back(planned.folder);
        }
        if (earlierCopies != nullptr) {
            const long kept
                = earlierCopies->Take(found.present[index], found.files[index], MethodOf(planned), planned.from);
            if (kept >= 0) {
                planned.earlier = static_cast<size_t>(kept);
                planned.action
                    = planned.from == planned.name ? PlannedSong::Action::kKeep : PlannedSong::Action::kRename;
            }
        }
        songs.push_back(std::move(planned));
        namer.Advance();
    }
}

// A kept copy that moves to a name where another kept copy stands, or away from a name that
// another song takes, waits in the staging folder, so that names can move in a circle and no copy
// lands on one not yet moved; the others move in their turn, with one rename. On FAT, every kept
// copy of a folder that gets new entries waits, to come back in order.
void CCopyPlan::PlanMoves()
{
    std::unordered_set<std::string> keptPlaces;
    std::unordered_set<std::string> plannedNames;
    std::unordered_set<std::string> changedFolders; // folders that get new entries
    for (const PlannedSong& planned : songs) {
        if (!planned.Made()) {
            keptPlaces.insert(planned.from);
        }
        if (planned.action != PlannedSong::Action::kKeep) {
            changedFolders.insert(planned.folder);
        }
        plannedNames.insert(planned.name);
    }
    for (PlannedSong& planned : songs) {
        const bool renamed = planned.action == PlannedSong::Action::kRename;
        planned.restaged = (renamed && (keptPlaces.contains(planned.name) || plannedNames.contains(planned.from)))
            || (fatOrder && !planned.Made() && changedFolders.contains(planned.folder));
    }
}

// The earlier copies that no song keeps go, from every place they may stand at but those of kept
// copies; so do the earlier subfolders that no copy uses.
void CCopyPlan::PlanRemovals(const EarlierCopies& earlierCopies)
{
    std::unordered_set<std::string> keptPlaces;
    for (const PlannedSong& planned : songs) {
        if (!planned.Made()) {
            keptPlaces.insert(planned.from);
        }
    }
    for (size_t index = 0; index < earlier->copies.size(); ++index) {
        if (earlierCopies.Used(index)) {
            continue;
        }
        PlannedRemoval removal {index, {}};
        const CManifest::Copy& copy = earlier->copies[index];
        std::vector<std::string> places {copy.name};
        places.insert(places.end(), copy.formerPlaces.begin(), copy.formerPlaces.end());
        for (std::string& place : places) {
            if (!keptPlaces.contains(place)) {
                removal.places.push_back(std::move(place));
            }
        }
        removals.push_back(std::move(removal));
    }
    const std::unordered_set<std::string> used(folders.begin(), folders.end());
    for (const std::string& folder : earlier->folders) {
        if (!used.contains(folder + '/')) {
            earlierFolders.push_back(folder + '/');
        }
    }
}

bool CCopyPlan::ChangesNothing() const
{
    return removals.empty() && earlierFolders.empty()
        && std::all_of(songs.begin(), songs.end(),
            [](const PlannedSong& song) { return song.action == PlannedSong::Action::kKeep && !song.restaged; });
}

unsigned long long CCopyPlan::BytesToWrite(const FoundSongs& found) const
{
    unsigned long long bytes = 0;
    for (const PlannedSong& planned : songs) {
        if (planned.action == PlannedSong::Action::kConvert) {
            bytes += mp3.LikelyBytes(*found.conversions[planned.song]);
        } else if (planned.action == PlannedSong::Action::kCopy) {
            bytes += found.files[planned.song].size;
        }
    }
    return bytes;
}

unsigned long long CCopyPlan::MostBytes(const PlannedSong& planned, const FoundSongs& found) const
{
    return planned.action == PlannedSong::Action::kConvert ? mp3.MostBytes(*found.conversions[planned.song])
                                                           : found.files[planned.song].size;
}

std::string CCopyPlan::MethodOf(const PlannedSong& planned) const
{
    return planned.action == PlannedSong::Action::kConvert ? mp3.Method() : kCopyMethod;
}

std::vector<std::string> CCopyPlan::JournalFolders() const
{
    std::vector<std::string> names;
    for (const std::string& folder : folders) {
        names.push_back(WithoutTrailingSlash(folder));
    }
    for (const std::string& folder : earlierFolders) {
        names.push_back(WithoutTrailingSlash(folder));
    }
    return names;
}

void CCopyPlan::JournalRecord(
    size_t index, const FoundSongs& found, const std::string& staging, CManifest::Copy& record) const
{
    const PlannedSong& planned = songs[index];
    if (planned.Made()) {
        const platform::SourceFile& file = found.files[planned.song];
        record.name = planned.name;
        record.action = "planned";
        record.method = MethodOf(planned);
        record.copySize = file.size;
        record.copyModified = {};
        record.song = found.present[planned.song];
        record.songSize = file.size;
        record.songModified = file.modified;
        record.formerPlaces.clear();
        return;
    }
    record = earlier->copies[planned.earlier];
    record.name = planned.name;
    record.action = planned.action == PlannedSong::Action::kKeep ? "kept" : "renamed";
    record.formerPlaces.clear();
    if (planned.restaged) {
        record.formerPlaces.push_back(StagedName(staging, index));
    }
    if (planned.from != planned.name) {
        record.formerPlaces.push_back(planned.from);
    }
}

void CCopyPlan::RemovalRecord(size_t index, CManifest::Copy& record) const
{
    record = earlier->copies[removals[index].earlier];
    record.action = "removing";
}

std::string CCopyPlan::StagedName(const std::string& staging, size_t index)
{
    return staging + std::to_string(index);
}

std::string CCopyPlan::StagingFolderIn(const std::string& targetDir)
{
    for (int number = 1;; ++number) {
        std::string name = std::string(kStagingPrefix) + std::to_string(number) + '/';
        if (!platform::Exists(targetDir + name)) {
            return name;
        }
    }
}
