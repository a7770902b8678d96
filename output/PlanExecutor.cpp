#include "PlanExecutor.h"

#include <algorithm>
#include <cerrno>
#include <thread>
#include <unordered_set>

#include "ConversionQueue.h"
#include "CopyProgress.h"
#include "DevicePlaylist.h"
#include "SongDestination.h"
#include "platform/DirectoryClearer.h"
#include "platform/FileCopier.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemFlush.h"
#include "platform/Interruption.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "platform/PlainLatin.h"

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Errors by which a device refuses a name rather than the copy: characters its file system does
// not take (FUSE drivers of FAT refuse what is no ASCII), or a name too long for it.
bool IsNameRefused(int error)
{
    return error == EPERM || error == EINVAL || error == EILSEQ || error == ENAMETOOLONG;
}

// A kept copy as the earlier manifest recorded it, and the folder showed it before the job.
platform::SourceFile AsRecorded(const CManifest::Copy& copy)
{
    platform::SourceFile file;
    file.size = copy.copySize;
    file.modified = copy.copyModified;
    return file;
}

// Errors that belong to the output's device, not to one song: it is gone, or takes nothing more.
bool IsDeviceError(int error)
{
    return error == ENOTCONN || error == ENODEV || error == ENXIO || error == EROFS || error == ESHUTDOWN;
}

} // namespace

CPlanExecutor::CPlanExecutor(const JobPlan& job, CSongDestination& destination, Listener& listener)
    : m_job(job)
    , m_destination(destination)
    , m_listener(listener)
    , m_destinations(job.copies->songs.size())
    , m_convertedBytes(job.copies->songs.size())
    , m_named(job.copies->songs.size())
    , m_removals(job.copies->removals.size())
    , m_stagedRemovals(job.copies->removals.size())
{
    for (size_t index = 0; index < m_removals.size(); ++index) {
        m_removals[index] = job.copies->removals[index].places;
    }
}

CPlanExecutor::~CPlanExecutor() = default;

int CPlanExecutor::WriteJournal()
{
    const CManifestWriter writer(m_job);
    if (writer.WritesNothing() || !m_destination.MakesCopies()) {
        return 0;
    }
    const int error = CManifest::WriteText(m_job.target, writer.Journal());
    m_journalWritten = error == 0;
    return error;
}

// A checkpoint, when one is due (or at once, where due says so) and the job did something since
// the last: the flush first, so that the copies it names as standing are on the disk.
void CPlanExecutor::Checkpoint(bool due)
{
    const auto now = std::chrono::steady_clock::now();
    const auto interval = std::max<std::chrono::steady_clock::duration>(kCheckpointInterval, 10 * m_checkpointCost);
    if (m_flush == nullptr || !m_journalWritten || m_checkpointError != 0
        || (!due && (now - m_lastCheckpoint < interval || m_reached == m_checkpointReached))) {
        return;
    }
    if (const int error = m_flush->Flush(); error != 0) {
        m_checkpointError = error;
        return;
    }
    // A manifest that cannot be written leaves the journal, which is as true, only older.
    platform::ReplaceFileDurably(m_job.target + CManifest::kFileName, ManifestText(true, true));
    m_checkpointReached = m_reached;
    m_lastCheckpoint = std::chrono::steady_clock::now();
    m_checkpointCost = m_lastCheckpoint - now;
}

// The earlier copies whose room the copies need go first; copies that must wait move aside; then
// every song in its turn is copied or its kept copy put in place.
CPlanExecutor::Stop CPlanExecutor::CarryOut(platform::FileCopier& copier, CopyProgress& progress, JobOutcome& outcome)
{
    const CCopyPlan& plan = *m_job.copies;
    RemoveFirst();
    const std::vector<int> stagingErrors = StageKeptCopies();
    StageRemovals();
    // The FAT driver gives a file it moves the time of the move: the copies that wait aside are
    // recorded as they wait, or a job killed now would find none of them.
    Checkpoint(plan.fatOrder && std::any_of(plan.songs.begin(), plan.songs.end(), [](const PlannedSong& planned) {
        return planned.restaged;
    }));
    // Every conversion stops, and what it made goes, when the loop ends, however it ends; so do the
    // copies made ahead.
    std::unique_ptr<CConversionQueue> conversions = StartConversions();
    std::unique_ptr<CopiesAhead> ahead = StartCopiesAhead(copier);
    int folderError = 0; // why the current subfolder could not be made; its songs then fail
    std::string reason;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        const PlannedSong& planned = plan.songs[index];
        const std::string& song = m_job.songs.present[planned.song];
        if (platform::Interruption::Requested()) {
            return Stop::kInterrupted;
        }
        if (planned.firstInFolder && !planned.folder.empty()) {
            folderError = platform::MakeFolderIfMissing(m_job.target + planned.folder);
        }
        m_listener.SongTurn(planned.number);
        m_reached = index + 1;

        reason.clear();
        const int readError = m_job.songs.ReadError(planned.song);
        if ((folderError != 0 || readError != 0) && planned.action == PlannedSong::Action::kConvert) {
            conversions->SkipNext(); // so that the next song converted gets its own
        }
        const int error = folderError != 0                    ? folderError
            : readError != 0                                  ? readError
            : planned.action == PlannedSong::Action::kConvert ? PutConverted(index, progress, *conversions, reason)
                                                              : PutInPlace(index, copier, ahead, stagingErrors, reason);
        if (IsDiskFull(error, m_job.copies->LikelyBytes(planned, m_job.songs))) {
            return Stop::kDiskFull;
        }
        if (error == EINTR && platform::Interruption::Requested()) {
            return Stop::kInterrupted;
        }
        if (error != 0 && IsDeviceFailure(error)) {
            return Stop::kDeviceFailed;
        }
        if (error == 0) {
            const bool made = planned.Made();
            ++(made ? outcome.copied : outcome.kept);
            // An MP3 that only got new tags or a new level was not converted.
            outcome.converted
                += planned.action == PlannedSong::Action::kConvert && !m_job.songs.IsMp3(planned.song) ? 1 : 0;
            if (made && m_first.empty()) {
                m_first = m_destinations[index];
            }
        } else {
            ++outcome.failed;
            m_listener.SongFailed(
                song, reason.empty() ? platform::ErrorText(error) : platform::ErrorText(error) + ": " + reason);
        }
        ++progress.songsDone;
        m_listener.Progress(progress);
        Checkpoint(false);
    }
    return Stop::kNone;
}

bool CPlanExecutor::MakesCopies() const
{
    return m_destination.MakesCopies();
}

// Some FAT drivers answer a write that finds no room with EPERM (or EIO): a copy that failed so on a
// device with less room left than the copy takes is a full disk.
bool CPlanExecutor::IsDiskFull(int error, unsigned long long bytes) const
{
    if (error == ENOSPC || error == EDQUOT) {
        return true;
    }
    if (error != EPERM && error != EIO) {
        return false;
    }
    const std::optional<platform::FreeSpace> free = platform::FreeSpaceFor(m_job.target);
    return free && free->bytes < bytes + free->blockSize;
}

// A failure of the device that holds the output folder, not of one song: it is gone (a FUSE
// driver that died, a stick pulled out), refuses all writing, or the folder itself is gone.
bool CPlanExecutor::IsDeviceFailure(int error)
{
    if (IsDeviceError(error)) {
        m_deviceError = error;
        return true;
    }
    if (!platform::IsDirectory(m_job.target)) {
        m_deviceError = platform::Exists(m_job.target) ? ENOTDIR : ENODEV;
        return true;
    }
    return false;
}

// Runs put with the copy's name; where the device refuses that name, once more with its file name
// in plain Latin letters (and the folder's name rules). The name that stands goes to the song's
// destination. A move (moves: put renames a file there) is not tried under a name the device may
// refuse: some drivers lose the file they were to rename. Such names are asked about first, until
// the device has refused one; then such names go straight to plain letters.
template <typename Put>
int CPlanExecutor::UnderAcceptedName(size_t index, bool moves, Put put)
{
    const PlannedSong& planned = m_job.copies->songs[index];
    std::string destination = m_job.target + planned.name;
    // Only a name beyond ASCII may be refused for its characters; plain letters are made only then
    // (or once the device refused a name).
    const bool beyondAscii = std::any_of(
        planned.name.begin(), planned.name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    int error = 0;
    if (beyondAscii && moves && (m_refusesNames || IsNameRefused(platform::ProbeName(destination)))) {
        error = EPERM;
    } else {
        error = put(destination);
    }
    if (error != 0 && IsNameRefused(error)) {
        const std::string plain = platform::PlainLatinFileName(planned.name);
        std::string other = m_job.target + planned.folder + plain;
        if (!plain.empty() && other != destination) {
            m_refusesNames = m_refusesNames || beyondAscii;
            error = put(other);
            if (error == 0) {
                m_listener.SongRenamed(m_job.songs.present[planned.song], planned.name, planned.folder + plain);
                destination = std::move(other);
            }
        }
    }
    if (error == 0) {
        m_destinations[index] = std::move(destination);
    }
    return error;
}

// The copy of one planned song under its name: copied, or a kept copy moved there from its staged
// or earlier place. 0, or the error number.
int CPlanExecutor::PutInPlace(size_t index, platform::FileCopier& copier, std::unique_ptr<CopiesAhead>& ahead,
    const std::vector<int>& stagingErrors, std::string& reason)
{
    const CCopyPlan& plan = *m_job.copies;
    const PlannedSong& planned = plan.songs[index];
    if (planned.action == PlannedSong::Action::kCopy) {
        if (ahead != nullptr && m_aheadTurn[index] != kNotAhead) {
            return PutMadeAhead(index, copier, ahead, reason);
        }
        const std::string& song = m_job.songs.present[planned.song];
        // A destination that makes no copies (a disc) puts no name on the device for it to refuse.
        if (!m_destination.MakesCopies()) {
            const std::string destination = m_job.target + planned.name;
            const int error = m_destination.TakeAsItIs(index, song, destination, copier, reason);
            m_destinations[index] = error == 0 ? destination : std::string();
            return error;
        }
        const auto copy = [&](const std::string& destination) {
            return m_destination.TakeAsItIs(index, song, destination, copier, reason);
        };
        const int error = UnderAcceptedName(index, false, copy);
        if ((error != ENOSPC && error != EDQUOT) || ahead == nullptr) {
            return error;
        }
        // The copies made ahead of later songs hold room that this one, before them, needs.
        ahead.reset();
        reason.clear();
        return UnderAcceptedName(index, false, copy);
    }
    // Where the entries' order matters (FAT, exFAT, NTFS), the copier holds no copy back, since
    // those take no unnamed files: a copy it took stands under its name already.
    if (planned.restaged && stagingErrors[index] != 0) {
        return stagingErrors[index];
    }
    const std::string from = m_job.target + (planned.restaged ? plan.StagedName(index) : planned.from);
    if (!planned.restaged && planned.action == PlannedSong::Action::kKeep) {
        m_destinations[index] = m_job.target + planned.name;
        return 0;
    }
    return UnderAcceptedName(index, true, [&](const std::string& destination) {
        return from == destination ? 0 : platform::RenameEntry(from, destination);
    });
}

// The small songs copied into the folder as they are, made ahead of their turns on every core into
// unnamed files of their folders, so that the loop only names them: the system calls that a small
// copy costs run beside the naming. Only where the file system has unnamed files (FAT has none, and
// its songs are copied in their turns): a copy made ahead never shows before its turn, and a stopped
// job leaves none of them behind.
std::unique_ptr<CPlanExecutor::CopiesAhead> CPlanExecutor::StartCopiesAhead(platform::FileCopier& copier)
{
    const unsigned cores = std::thread::hardware_concurrency();
    if (!m_destination.MakesCopies() || cores < 2) {
        return nullptr;
    }
    std::vector<size_t> songs; // the planned songs to make ahead, in their order
    m_aheadTurn.assign(m_job.copies->songs.size(), kNotAhead);
    for (size_t index = 0; index < m_job.copies->songs.size(); ++index) {
        const PlannedSong& planned = m_job.copies->songs[index];
        if (planned.action == PlannedSong::Action::kCopy && m_job.songs.ReadError(planned.song) == 0
            && m_job.songs.files[planned.song].size < platform::FileCopier::kWrittenBackSize) {
            m_aheadTurn[index] = songs.size();
            songs.push_back(index);
        }
    }
    if (songs.empty()) {
        return nullptr;
    }
    constexpr size_t kMostAhead = 64; // copies open at once, waiting for their names
    const size_t count = songs.size();
    return std::make_unique<CopiesAhead>(
        count, kMostAhead, cores,
        [this, &copier, songs = std::move(songs)](size_t turn, const std::function<bool()>&) {
            const PlannedSong& planned = m_job.copies->songs[songs[turn]];
            return copier.MakeUnnamed(m_job.songs.present[planned.song], m_job.target + planned.folder);
        },
        [](platform::FileCopier::Unnamed& copy) { platform::FileCopier::Discard(copy); });
}

// A small song's copy, made ahead, named in its turn (in plain letters where the device refuses
// its name). Where its folder took no unnamed file when it was made (the folder is made in the
// turn of its first song), it is copied now; so it is where the disk was full, once the copies
// made ahead of it are gone: they must not take the room that the songs before them need.
int CPlanExecutor::PutMadeAhead(
    size_t index, platform::FileCopier& copier, std::unique_ptr<CopiesAhead>& ahead, std::string& reason)
{
    platform::FileCopier::Unnamed copy = ahead->Take(m_aheadTurn[index]);
    const PlannedSong& planned = m_job.copies->songs[index];
    const std::string& song = m_job.songs.present[planned.song];
    if (copy.error == ENOSPC || copy.error == EDQUOT) {
        ahead.reset();
    }
    if (copy.folderRefused || !ahead) {
        return UnderAcceptedName(index, false, [&](const std::string& destination) {
            return m_destination.TakeAsItIs(index, song, destination, copier, reason);
        });
    }
    if (copy.error != 0) {
        return copy.error;
    }
    // An interruption stops the job before another copy appears, as it stops a copy under way.
    if (platform::Interruption::Requested()) {
        return EINTR;
    }
    const int error = UnderAcceptedName(
        index, false, [&](const std::string& destination) { return copier.Name(copy, destination, index); });
    platform::FileCopier::Discard(copy);
    return error;
}

// The songs to convert, in playlist order, handed to a queue that converts them on every core.
std::unique_ptr<CConversionQueue> CPlanExecutor::StartConversions() const
{
    std::vector<CConversionQueue::Song> songs;
    for (const PlannedSong& planned : m_job.copies->songs) {
        if (planned.action == PlannedSong::Action::kConvert) {
            const FoundSongs& found = m_job.songs;
            const SongLoudness loudness = found.loudness.empty() ? SongLoudness() : found.loudness[planned.song];
            songs.push_back({found.present[planned.song], found.files[planned.song].modified, found.IsMp3(planned.song),
                loudness.level, loudness.inTurn, found.conversions[planned.song].value_or(0)});
        }
    }
    if (songs.empty()) {
        return nullptr;
    }
    return std::make_unique<CConversionQueue>(
        *m_job.converter, m_job.copies->mp3, m_job.target, std::move(songs), std::thread::hardware_concurrency());
}

// The song's MP3, converted ahead, named in its turn; its bytes count as written from then on,
// instead of the guess that the progress started with. 0, or the error number and the
// converter's reason.
int CPlanExecutor::PutConverted(
    size_t index, CopyProgress& progress, CConversionQueue& conversions, std::string& reason)
{
    const PlannedSong& planned = m_job.copies->songs[index];
    CConversionQueue::Result result = conversions.TakeNext();
    if (result.error != 0) {
        reason = std::move(result.reason);
        return result.error;
    }
    const int error = UnderAcceptedName(index, true,
        [&](const std::string& destination) { return platform::RenameEntry(result.converted, destination); });
    if (error != 0) {
        platform::RemoveFile(result.converted);
        return error;
    }
    if (result.lowered) {
        m_listener.SongSetQuieter(m_job.songs.present[planned.song]);
    }
    if (result.unmeasured) {
        m_listener.SongNotMeasured(m_job.songs.present[planned.song]);
    }
    m_convertedBytes[index] = result.bytes;
    progress.bytesTotal = progress.bytesTotal - m_job.copies->LikelyBytes(planned, m_job.songs) + result.bytes;
    progress.bytesOnDisk += result.bytes;
    progress.bytesTaken += result.bytes;
    return 0;
}

// Removes the file at the place only when it is still a regular file of the copy's size inside the
// folder. The plan found the copy there as its record says, time included; its time is not asked
// again, since some drivers (FAT's through FUSE) give the files of a folder that a job changes the
// time of the change.
bool CPlanExecutor::RemoveIfTheCopy(const CManifest::Copy& copy, const std::string& place) const
{
    for (size_t slash = place.find('/'); slash != std::string::npos; slash = place.find('/', slash + 1)) {
        const std::string folder = m_job.target + place.substr(0, slash);
        if (platform::KindOf(folder) != platform::EntryKind::kOther || !platform::IsDirectory(folder)) {
            return false;
        }
    }
    const std::optional<platform::SourceFile> file = platform::RegularFileItself(m_job.target + place);
    return file && file->size == copy.copySize && platform::RemoveFile(m_job.target + place) == 0;
}

void CPlanExecutor::RemoveFirst()
{
    const CCopyPlan& plan = *m_job.copies;
    for (size_t index = 0; index < plan.removals.size(); ++index) {
        const PlannedRemoval& removal = plan.removals[index];
        if (!removal.first) {
            continue;
        }
        const CManifest::Copy& copy = plan.earlier->copies[removal.earlier];
        std::erase_if(m_removals[index], [&](const std::string& place) { return RemoveIfTheCopy(copy, place); });
    }
}

// Moves every restaged copy into the staging folder; a rename moves no data. What could not be
// moved fails its song in its turn: the errors, a song each.
std::vector<int> CPlanExecutor::StageKeptCopies()
{
    const CCopyPlan& plan = *m_job.copies;
    std::vector<int> errors(plan.songs.size(), 0);
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        const PlannedSong& planned = plan.songs[index];
        if (!planned.restaged) {
            continue;
        }
        const std::string staged = plan.StagedName(index);
        errors[index] = MakeStagingFolderFor(staged);
        if (errors[index] == 0) {
            errors[index] = platform::RenameEntry(m_job.target + planned.from, m_job.target + staged);
        }
    }
    return errors;
}

// The staging folder that a staged name lies in, made once: 0, or why it could not be.
int CPlanExecutor::MakeStagingFolderFor(const std::string& staged)
{
    const std::string folder = m_job.target + staged.substr(0, staged.rfind('/'));
    const auto [made, first] = m_stagingFolders.try_emplace(folder, 0);
    if (first) {
        made->second = platform::MakeFolderIfMissing(folder);
    }
    return made->second;
}

// Earlier copies whose place a copy takes wait aside, still on the device, until their songs'
// new copies stand. One that cannot be moved stays; the copy then takes its place.
void CPlanExecutor::StageRemovals()
{
    const CCopyPlan& plan = *m_job.copies;
    for (size_t index = 0; index < plan.removals.size(); ++index) {
        const PlannedRemoval& removal = plan.removals[index];
        if (!removal.staged || m_removals[index].empty()) {
            continue;
        }
        const std::string staged = plan.StagedRemovalName(index);
        if (MakeStagingFolderFor(staged) == 0
            && platform::RenameEntry(m_job.target + m_removals[index].front(), m_job.target + staged) == 0) {
            m_stagedRemovals[index] = m_removals[index].front();
            m_removals[index].front() = staged;
        }
    }
}

void CPlanExecutor::Finish(JobOutcome& outcome)
{
    RemoveReplaced();
    GiveBackStaged();
    TidyUp();
    // Songs whose earlier copies went first, for room, and that a stopped job did not copy again:
    // they are not on the device any more.
    const CCopyPlan& plan = *m_job.copies;
    for (const PlannedRemoval& removal : plan.removals) {
        if (removal.first && removal.replacedBy != PlannedRemoval::kNoReplacement
            && m_destinations[removal.replacedBy].empty()) {
            m_goneSongs.push_back(plan.earlier->copies[removal.earlier].song);
        }
    }
    outcome.removedFirst = static_cast<int>(m_goneSongs.size());
    outcome.keptMissing = static_cast<int>(m_job.copies->keptMissing.size());
}

// An earlier copy goes once the copy that replaces it stands; one whose song left the playlist,
// once every song had its turn.
void CPlanExecutor::RemoveReplaced()
{
    const CCopyPlan& plan = *m_job.copies;
    // A place where a copy of this job stands now is never an earlier copy's any more.
    std::unordered_set<std::string> standing(m_destinations.begin(), m_destinations.end());
    for (size_t index = 0; index < plan.removals.size(); ++index) {
        const PlannedRemoval& removal = plan.removals[index];
        const bool due = removal.replacedBy == PlannedRemoval::kNoReplacement
            ? !Stopped()
            : !m_destinations[removal.replacedBy].empty();
        if (!due) {
            continue;
        }
        const CManifest::Copy& copy = plan.earlier->copies[removal.earlier];
        std::erase_if(m_removals[index], [&](const std::string& place) {
            return standing.contains(m_job.target + place) || RemoveIfTheCopy(copy, place);
        });
        if (m_removals[index].empty()) {
            m_stagedRemovals[index].clear();
        }
    }
}

// What still waits aside goes back where a player finds it: a kept copy that did not get its turn
// (a stop) or could not take its name, to its new name, or where that is taken, to its earlier one;
// an earlier copy whose song has no new copy, to its place, where that is free.
void CPlanExecutor::GiveBackStaged()
{
    const CCopyPlan& plan = *m_job.copies;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        const PlannedSong& planned = plan.songs[index];
        if (!planned.restaged || !m_destinations[index].empty()) {
            continue;
        }
        const std::string staged = m_job.target + plan.StagedName(index);
        for (const std::string& place : {planned.name, planned.from}) {
            if (!platform::Exists(m_job.target + place) && platform::RenameEntry(staged, m_job.target + place) == 0) {
                m_destinations[index] = m_job.target + place;
                break;
            }
        }
    }
    for (size_t index = 0; index < m_stagedRemovals.size(); ++index) {
        const std::string& place = m_stagedRemovals[index];
        if (place.empty() || m_removals[index].empty() || platform::Exists(m_job.target + place)) {
            continue;
        }
        if (platform::RenameEntry(m_job.target + m_removals[index].front(), m_job.target + place) == 0) {
            m_removals[index].front() = place;
            m_stagedRemovals[index].clear();
        }
    }
}

// What earlier jobs killed on their way left (temporaries) goes, and the staging folders, which
// hold nothing any more unless this job was stopped; the earlier subfolders that no copy uses go
// when they are empty, and an earlier playlist for players unless this job writes it anew.
void CPlanExecutor::TidyUp()
{
    const bool stopped = Stopped();
    const CCopyPlan& plan = *m_job.copies;
    // A staging folder that still holds a copy the manifest will list (an earlier copy that stays)
    // is not cleared.
    auto holdsACopy = [&](const std::string& staging) {
        const std::string prefix = staging + '/';
        const auto inIt = [&](const std::string& place) { return place.starts_with(prefix); };
        return std::any_of(m_removals.begin(), m_removals.end(), [&](const std::vector<std::string>& places) {
            return std::any_of(places.begin(), places.end(), inIt);
        }) || std::any_of(plan.keptMissing.begin(), plan.keptMissing.end(), [&](size_t earlier) {
            return inIt(plan.earlier->copies[earlier].name);
        });
    };
    std::vector<std::string> folders {""};
    folders.insert(folders.end(), plan.folders.begin(), plan.folders.end());
    folders.insert(folders.end(), plan.earlierFolders.begin(), plan.earlierFolders.end());
    for (const std::string& folder : folders) {
        if (!m_job.updates) {
            // A folder made afresh holds no earlier job's leftovers: only the copier's hidden
            // folder, where it had to use one.
            platform::RemoveDirectory(m_job.target + folder + std::string(platform::FileCopier::kStagingName));
            continue;
        }
        for (const std::string& name : platform::ListFolder(m_job.target + folder)) {
            const std::string path = m_job.target + folder + name;
            if (!name.starts_with(CManifest::kTemporaryPrefix) || name == CManifest::kFileName) {
                continue;
            }
            if (name.starts_with(CCopyPlan::kStagingPrefix)
                && (stopped || name + '/' == plan.staging || holdsACopy(folder + name))) {
                // Whatever still waits there is listed in the manifest; an empty one goes.
                platform::RemoveDirectory(path);
                continue;
            }
            if (platform::IsDirectory(path)) {
                platform::DirectoryClearer::Clear(path);
            } else {
                platform::RemoveFile(path);
            }
        }
    }
    for (const std::string& folder : plan.earlierFolders) {
        platform::RemoveDirectory(m_job.target + folder);
    }
    for (const std::string& playlist : m_job.earlierPlaylists) {
        if (stopped || playlist != m_job.playlist) {
            platform::RemoveFile(m_job.target + playlist);
        }
    }
}

// Every copy that stands, as the file system holds it; for the songs a stopped job did not reach,
// the earlier copies with the places where they wait; the earlier copies that stay; the playlists
// for players that stand.
std::string CPlanExecutor::ManifestText(bool trusted, bool running) const
{
    const CCopyPlan& plan = *m_job.copies;
    ExecutionResult result;
    result.reached = m_reached;
    result.trusted = trusted;
    result.running = running;
    result.songs.resize(plan.songs.size());
    // While the job runs, the copies kept that wait aside on FAT, as they wait.
    for (size_t index = running ? m_reached : plan.songs.size(); index < plan.songs.size(); ++index) {
        const PlannedSong& planned = plan.songs[index];
        if (planned.restaged && plan.fatOrder) {
            if (const auto file = platform::RegularFileItself(m_job.target + plan.StagedName(index))) {
                result.songs[index] = {{}, true, file->size, file->modified};
            }
        }
    }
    for (size_t index = 0; index < m_reached; ++index) {
        if (m_destinations[index].empty()) {
            continue;
        }
        const PlannedSong& planned = plan.songs[index];
        // While the job runs, a copy the copier has not named yet does not stand: what stands
        // under its name may still be its song's earlier copy. (A conversion is named in its turn.)
        if (running && planned.action == PlannedSong::Action::kCopy && !m_named[index]) {
            continue;
        }
        ExecutionResult::Song& song = result.songs[index];
        song.name = m_destinations[index].substr(m_job.target.size());
        song.readBack = planned.Made() || planned.restaged || planned.action == PlannedSong::Action::kRename;
        if (song.readBack) {
            // As the file system holds it once the copy is named and written, or moved (the FAT
            // driver gives a moved file the time of the move): what the update compares with. The
            // copier told what its copies hold as it named them; elsewhere a move changes neither
            // size nor time, which the earlier record holds as the folder showed them.
            const std::optional<platform::SourceFile> file = m_named[index] ? m_named[index]
                : !planned.Made() && !plan.fatOrder ? AsRecorded(plan.earlier->copies[planned.earlier])
                                                    : platform::RegularFileItself(m_destinations[index]);
            if (!file) {
                song.name.clear();
                continue;
            }
            song.size = file->size;
            song.modified = file->modified;
        }
    }
    result.removals.resize(m_removals.size());
    for (size_t index = 0; index < m_removals.size(); ++index) {
        for (const std::string& place : m_removals[index]) {
            if (platform::Exists(m_job.target + place)) {
                result.removals[index].push_back(place);
            }
        }
    }
    for (const std::string& folder : plan.folders) {
        if (platform::IsDirectory(m_job.target + folder)) {
            result.folders.push_back(folder.substr(0, folder.size() - 1));
        }
    }
    for (const std::string& folder : plan.earlierFolders) {
        if (platform::IsDirectory(m_job.target + folder)) {
            result.folders.push_back(folder.substr(0, folder.size() - 1));
        }
    }
    for (const std::string& playlist : m_job.earlierPlaylists) {
        if (playlist != m_job.playlist && platform::Exists(m_job.target + playlist)) {
            result.playlists.push_back(playlist);
        }
    }
    if (m_playlistWritten
        || (!m_job.playlist.empty() && platform::Exists(m_job.target + m_job.playlist)
            && Contains(m_job.earlierPlaylists, m_job.playlist))) {
        result.playlists.push_back(m_job.playlist);
    }
    return CManifestWriter(m_job).Record(result);
}

// Every copy that stands, in playlist order; a playlist that already says so is left as it is.
int CPlanExecutor::WritePlaylist()
{
    std::vector<std::string> names;
    for (const std::string& destination : m_destinations) {
        if (!destination.empty()) {
            names.push_back(destination.substr(m_job.target.size()));
        }
    }
    const std::string path = m_job.target + m_job.playlist;
    const std::string text = DevicePlaylist::Text(names, m_job.copies->fatOrder);
    if (platform::ReadSmallFile(path, text.size()) != text) {
        if (const int error = platform::ReplaceFileContent(path, text); error != 0) {
            return error;
        }
    }
    m_playlistWritten = true;
    return 0;
}
