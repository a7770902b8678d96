#include "CopyPlan.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "CopyNamer.h"
#include "FolderSnapshot.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "platform/PlainLatin.h"

namespace {

// Byte-for-byte copies; conversions name theirs by their settings.
constexpr const char* kCopyMethod = "copy";
constexpr std::string_view kMp3Extension = ".mp3";

bool SameTime(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The folder of a relative name, ending with "/"; empty for the output folder itself.
std::string FolderOfName(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

} // namespace

// The earlier copies of each song, in the earlier playlist order, not yet given to a planned song.
class CCopyPlan::EarlierCopies
{
public:
    EarlierCopies(const CManifest& earlier, const CFolderSnapshot& folder)
        : m_folder(folder)
        , m_copies(earlier.copies)
        , m_used(earlier.copies.size(), false)
    {
        for (size_t i = 0; i < m_copies.size(); ++i) {
            m_bySong[m_copies[i].song].push_back(i);
        }
    }

    // The first unused earlier copy of the song that can be kept, and where it stands; -1 if none.
    long Take(const std::string& song, const platform::SourceFile& file, const std::string& method, std::string& place)
    {
        const auto found = m_bySong.find(song);
        if (found == m_bySong.end()) {
            return -1;
        }
        for (const size_t index : found->second) {
            const CManifest::Copy& copy = m_copies[index];
            if (m_used[index] || copy.method != method || copy.songSize != file.size
                || !SameTime(copy.songModified, file.modified)) {
                continue;
            }
            if (std::optional<std::string> standing = CManifest::PlaceOf(copy, m_folder)) {
                m_used[index] = true;
                place = std::move(*standing);
                return static_cast<long>(index);
            }
        }
        return -1;
    }

    bool Used(size_t index) const { return m_used[index]; }

private:
    const CFolderSnapshot& m_folder;
    const std::vector<CManifest::Copy>& m_copies;
    std::unordered_map<std::string, std::vector<size_t>> m_bySong;
    std::vector<bool> m_used;
};

namespace {

// How the job's songs are encoded for the player: its limits of bitrate, rate, cover and tags.
media::Mp3Settings Mp3SettingsOf(const OutputSettings& settings)
{
    const PlayerProfile& player = settings.player;
    using Tags = PlayerProfile::Tags;
    return media::Mp3Settings::For(settings.mp3Bitrate, player.highestKbps, player.highestRate,
        player.tags == Tags::kAsTheyCome ? media::Mp3Settings {}.coverPixels : player.coverPixels,
        player.tags == Tags::kId3v1, player.tags != Tags::kAsTheyCome);
}

} // namespace

CCopyPlan::CCopyPlan(const FoundSongs& found, const std::string& targetDir, const OutputSettings& settings,
    std::optional<CManifest> earlierManifest, const CFolderSnapshot& folder, const platform::NamePolicy& policy)
    : earlier(std::move(earlierManifest))
    , mp3(Mp3SettingsOf(settings))
    , staging(StagingFolderIn(folder))
    , fatOrder(policy.IsFat())
{
    std::optional<EarlierCopies> earlierCopies;
    if (earlier) {
        earlierCopies.emplace(*earlier, folder);
    }
    NameEverySong(found, targetDir, settings, policy, earlierCopies ? &*earlierCopies : nullptr);
    if (earlier) {
        const Taken taken = TakenBy(found, policy);
        PlanMoves(taken, policy);
        PlanRemovals(taken, found, *earlierCopies, folder, policy);
    }
}

// Every song gets its name and folder as a full run gives them, and the earlier copy it keeps.
void CCopyPlan::NameEverySong(const FoundSongs& found, const std::string& targetDir, const OutputSettings& settings,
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
        const bool mp3Name = converts || found.TakesMp3Name(index);
        planned.number = namer.NameNext(
            found.present[index], destination, planned.firstInFolder, mp3Name ? kMp3Extension : std::string_view());
        planned.name = destination.substr(targetDir.size());
        planned.folder = namer.CurrentFolder().substr(targetDir.size());
        if (planned.firstInFolder && !planned.folder.empty()) {
            folders.push_back(planned.folder);
        }
        if (earlierCopies != nullptr) {
            const long kept
                = earlierCopies->Take(found.present[index], found.files[index], MethodOf(planned, found), planned.from);
            if (kept >= 0) {
                planned.earlier = static_cast<size_t>(kept);
                // A copy that stands under its name in plain letters got that name because the
                // device refused the other: it keeps it.
                if (planned.from != planned.name && planned.from.starts_with(planned.folder)
                    && planned.from == planned.folder + platform::PlainLatinFileName(planned.name)) {
                    planned.name = planned.from;
                }
                planned.action
                    = planned.from == planned.name ? PlannedSong::Action::kKeep : PlannedSong::Action::kRename;
            }
        }
        songs.push_back(std::move(planned));
        namer.Advance();
    }
}

// What the planned songs take, for the moves and removals to steer around.
CCopyPlan::Taken CCopyPlan::TakenBy(const FoundSongs& found, const platform::NamePolicy& policy) const
{
    Taken taken;
    for (size_t index = 0; index < songs.size(); ++index) {
        const PlannedSong& planned = songs[index];
        if (!planned.Made()) {
            taken.keptPlaces.insert(policy.Key(planned.from));
        }
        if (planned.action != PlannedSong::Action::kKeep) {
            taken.changedFolders.insert(planned.folder);
        }
        taken.plannedNames.emplace(policy.Key(planned.name), index);
        taken.songTurns.emplace(found.present[planned.song], index);
    }
    return taken;
}

// A kept copy that moves to a name where another kept copy stands, or away from a name that
// another song takes, waits in the staging folder, so that names can move in a circle and no copy
// lands on one not yet moved; the others move in their turn, with one rename. On FAT, every kept
// copy of a folder that gets new entries waits, to come back in order.
void CCopyPlan::PlanMoves(const Taken& taken, const platform::NamePolicy& policy)
{
    for (PlannedSong& planned : songs) {
        const bool renamed = planned.action == PlannedSong::Action::kRename;
        planned.restaged = (renamed
                               && (taken.keptPlaces.contains(policy.Key(planned.name))
                                   || taken.plannedNames.contains(policy.Key(planned.from))))
            || (fatOrder && !planned.Made() && taken.changedFolders.contains(planned.folder));
    }
}

// The earlier copies that no song keeps go, from every place where they stand as recorded but
// those of kept copies, each once its song's new copy stands; the copies of songs that the
// playlist names but that are missing now stay where they are, unless a copy takes their place. A
// removal whose place a copy of another song takes (on FAT, any in a folder that gets new
// entries) waits aside until then. The earlier subfolders that no copy uses go when empty.
void CCopyPlan::PlanRemovals(const Taken& taken, const FoundSongs& found, const EarlierCopies& earlierCopies,
    const CFolderSnapshot& folder, const platform::NamePolicy& policy)
{
    const auto& [keptPlaces, plannedNames, changedFolders, songTurns] = taken;
    const std::unordered_set<std::string_view> missing(found.missingPaths.begin(), found.missingPaths.end());
    const std::unordered_set<std::string> usedFolders(folders.begin(), folders.end());
    for (size_t index = 0; index < earlier->copies.size(); ++index) {
        if (earlierCopies.Used(index)) {
            continue;
        }
        const CManifest::Copy& copy = earlier->copies[index];
        PlannedRemoval removal;
        removal.earlier = index;
        for (std::string& place : CManifest::PlacesOf(copy, folder)) {
            if (!keptPlaces.contains(policy.Key(place))) {
                removal.places.push_back(std::move(place));
            }
        }
        if (removal.places.empty()) {
            continue; // nothing of it stands as recorded: what stands there is somebody else's
        }
        const auto wanted = plannedNames.find(policy.Key(removal.places.front()));
        if (missing.contains(copy.song) && wanted == plannedNames.end()) {
            keptMissing.push_back(index);
            continue;
        }
        if (const auto turn = songTurns.find(copy.song); turn != songTurns.end()) {
            removal.replacedBy = turn->second;
        }
        // The song's own new copy replaces it under the same name in one step: that place is the
        // copy's, not the removal's.
        if (wanted != plannedNames.end() && wanted->second == removal.replacedBy && songs[wanted->second].Made()) {
            if (const CFolderSnapshot::Entry* file = folder.FileAt(removal.places.front()); file && file->ownName) {
                const unsigned long long blocks = folder.Blocks(file->size);
                replacedInPlace += blocks;
                largestReplacedInPlace = std::max(largestReplacedInPlace, blocks);
            }
            removal.places.erase(removal.places.begin());
            if (removal.places.empty()) {
                continue;
            }
        }
        const auto nameTaken = plannedNames.find(policy.Key(removal.places.front()));
        removal.staged = nameTaken != plannedNames.end()
            || (fatOrder && changedFolders.contains(FolderOfName(removal.places.front())));
        removals.push_back(std::move(removal));
    }
    for (const std::string& earlierFolder : earlier->folders) {
        if (!usedFolders.contains(earlierFolder + '/')) {
            earlierFolders.push_back(earlierFolder + '/');
        }
    }
}

unsigned long long CCopyPlan::RemoveFirstFor(unsigned long long wanted, const CFolderSnapshot& folder)
{
    unsigned long long freed = 0;
    for (PlannedRemoval& removal : removals) {
        if (freed >= wanted) {
            break;
        }
        removal.first = true;
        removal.staged = false;
        for (const std::string& place : removal.places) {
            if (const CFolderSnapshot::Entry* file = folder.FileAt(place); file != nullptr && file->ownName) {
                freed += folder.Blocks(file->size);
            }
        }
    }
    return freed;
}

unsigned long long CCopyPlan::RemovableBytes(const CFolderSnapshot& folder) const
{
    unsigned long long bytes = 0;
    for (const PlannedRemoval& removal : removals) {
        for (const std::string& place : removal.places) {
            if (const CFolderSnapshot::Entry* file = folder.FileAt(place); file != nullptr && file->ownName) {
                bytes += folder.Blocks(file->size);
            }
        }
    }
    return bytes;
}

bool CCopyPlan::ChangesNothing() const
{
    return removals.empty() && earlierFolders.empty()
        && std::all_of(songs.begin(), songs.end(),
            [](const PlannedSong& song) { return song.action == PlannedSong::Action::kKeep && !song.restaged; });
}

unsigned long long CCopyPlan::BytesToWrite(const FoundSongs& found, bool copies) const
{
    unsigned long long bytes = 0;
    for (const PlannedSong& planned : songs) {
        if (planned.Made() && (copies || planned.action == PlannedSong::Action::kConvert)) {
            bytes += LikelyBytes(planned, found);
        }
    }
    return bytes;
}

// A copy takes its song's bytes; a conversion what the encoder's settings make of its duration
// (an MP3's what its new tags add), by the measure asked for.
unsigned long long CCopyPlan::BytesBy(const PlannedSong& planned, const FoundSongs& found,
    unsigned long long (media::Mp3Settings::*measure)(double) const) const
{
    if (planned.action != PlannedSong::Action::kConvert) {
        return found.files[planned.song].size;
    }
    return found.IsMp3(planned.song) ? mp3.RetaggedBytes(found.files[planned.song].size)
                                     : (mp3.*measure)(*found.conversions[planned.song]);
}

unsigned long long CCopyPlan::LikelyBytes(const PlannedSong& planned, const FoundSongs& found) const
{
    return BytesBy(planned, found, &media::Mp3Settings::LikelyBytes);
}

unsigned long long CCopyPlan::ExpectedBytes(const PlannedSong& planned, const FoundSongs& found) const
{
    return BytesBy(planned, found, &media::Mp3Settings::ExpectedBytes);
}

unsigned long long CCopyPlan::MostBytes(const PlannedSong& planned, const FoundSongs& found) const
{
    return BytesBy(planned, found, &media::Mp3Settings::MostBytes);
}

// An MP3 copied with its own tags, which only its level changes, is a copy; its level (or the
// ReplayGain fields it carries) is named after the method, so that an update keeps it only while
// the song would get the same.
std::string CCopyPlan::MethodOf(const PlannedSong& planned, const FoundSongs& found) const
{
    const bool keepsTags = found.IsMp3(planned.song) && !mp3.retagMp3;
    std::string method = planned.action == PlannedSong::Action::kConvert && !keepsTags ? mp3.Method() : kCopyMethod;
    if (!found.loudness.empty()) {
        method += found.loudness[planned.song].method;
    }
    return method;
}

// A copy waiting aside keeps its extension, so that a player that finds it plays it.
std::string CCopyPlan::StagedName(size_t index) const
{
    const std::string& from = songs[index].from;
    return FolderOfName(from) + staging + std::to_string(index) + std::string(platform::PathParts::SplitView(from).ext);
}

std::string CCopyPlan::StagedRemovalName(size_t index) const
{
    const std::string& place = removals[index].places.front();
    return FolderOfName(place) + staging + 'r' + std::to_string(index)
        + std::string(platform::PathParts::SplitView(place).ext);
}

// Each folder's copies wait in a staging folder of their own folder: a FUSE driver of FAT takes
// a rename into a folder of a thousand entries fifteen times as long as into one of eighty. Its name
// is one that no folder holds yet.
std::string CCopyPlan::StagingFolderIn(const CFolderSnapshot& folder)
{
    std::unordered_set<std::string> taken;
    for (const CFolderSnapshot::Entry& entry : folder.Entries()) {
        const size_t slash = entry.name.rfind('/');
        const std::string_view last = std::string_view(entry.name).substr(slash == std::string::npos ? 0 : slash + 1);
        if (last.starts_with(kStagingPrefix)) {
            taken.emplace(last);
        }
    }
    for (int number = 1;; ++number) {
        std::string name = std::string(kStagingPrefix) + std::to_string(number);
        if (!taken.contains(name)) {
            return name + '/';
        }
    }
}
