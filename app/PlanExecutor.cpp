#include "PlanExecutor.h"

#include <algorithm>
#include <cerrno>
#include <thread>

#include "ConversionQueue.h"
#include "DevicePlaylist.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"
#include "platform/CopyVerifier.h"
#include "platform/DirectoryClearer.h"
#include "platform/FileCopier.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"

namespace {

using MessageCatalogue::Load;
using TextFormat::Format;

bool Contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

CPlanExecutor::CPlanExecutor(const JobPlan& job, CJobWindow& window)
    : m_job(job)
    , m_window(window)
    , m_destinations(job.copies->songs.size())
    , m_convertedBytes(job.copies->songs.size())
{ }

CPlanExecutor::~CPlanExecutor() = default;

int CPlanExecutor::WriteJournal() const
{
    const bool newPlaylist = !m_job.playlist.empty() && !Contains(m_job.earlierPlaylists, m_job.playlist);
    if (m_job.updates && m_job.copies->ChangesNothing() && !newPlaylist) {
        return 0;
    }
    const CCopyPlan& plan = *m_job.copies;
    CManifest::TextBuilder text(plan.songs.size() + plan.removals.size());
    for (const std::string& folder : plan.JournalFolders()) {
        text.Folder(folder);
    }
    CManifest::Copy record;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        plan.JournalRecord(index, m_job.songs, m_job.staging, record);
        text.AddCopy(record);
    }
    for (size_t index = 0; index < plan.removals.size(); ++index) {
        plan.RemovalRecord(index, record);
        text.AddCopy(record);
    }
    for (const std::string& playlist : m_job.earlierPlaylists) {
        text.Playlist(playlist);
    }
    if (newPlaylist) {
        text.Playlist(m_job.playlist);
    }
    return CManifest::WriteText(m_job.target, text.Text());
}

// Earlier copies that go are removed first (their room is counted), kept copies that move out of
// the way wait in the staging folder, then every song in its turn is copied or its kept copy put in
// place.
int CPlanExecutor::CarryOut(platform::FileCopier& copier, CopyProgress& progress, JobOutcome& outcome)
{
    const CCopyPlan& plan = *m_job.copies;
    RemoveEarlierCopies();
    const std::vector<int> stagingErrors = StageKeptCopies();
    // Every conversion stops, and what it made goes, when the loop ends, however it ends.
    std::unique_ptr<CConversionQueue> conversions = StartConversions();
    int folderError = 0; // why the current subfolder could not be made; its songs then fail
    std::string reason;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        const PlannedSong& planned = plan.songs[index];
        const std::string& song = m_job.songs.present[planned.song];
        if (platform::Interruption::Requested()) {
            return MessageCatalogue::kInterrupted;
        }
        if (planned.firstInFolder && !planned.folder.empty()) {
            folderError = platform::MakeFolderIfMissing(m_job.target + planned.folder);
        }
        m_window.ShowProgress(planned.number);
        m_window.Repaint();
        m_reached = index + 1;

        std::string destination = m_job.target + planned.name;
        reason.clear();
        const int error = folderError != 0
            ? folderError
            : (planned.action == PlannedSong::Action::kConvert
                    ? PutConverted(index, destination, copier, progress, *conversions, reason)
                    : PutInPlace(index, destination, copier, stagingErrors));
        if (error == ENOSPC || error == EDQUOT) {
            return MessageCatalogue::kDiskFull;
        }
        if (error == EINTR && platform::Interruption::Requested()) {
            return MessageCatalogue::kInterrupted;
        }
        if (error == 0) {
            const bool made = planned.Made();
            ++(made ? outcome.copied : outcome.kept);
            outcome.converted += planned.action == PlannedSong::Action::kConvert ? 1 : 0;
            m_destinations[index] = std::move(destination);
            if (made && m_first.empty()) {
                m_first = m_destinations[index];
            }
        } else {
            ++outcome.failed;
            m_window.NoteCopyFailure(
                song, reason.empty() ? platform::ErrorText(error) : platform::ErrorText(error) + ": " + reason);
        }
        ++progress.songsDone;
        m_window.NoteProgress(progress);
    }
    return 0;
}

// The copy of one planned song under its name: copied, or a kept copy moved there from its staged
// or earlier place. 0, or the error number.
int CPlanExecutor::PutInPlace(
    size_t index, const std::string& destination, platform::FileCopier& copier, const std::vector<int>& stagingErrors)
{
    const PlannedSong& planned = m_job.copies->songs[index];
    if (planned.action == PlannedSong::Action::kCopy) {
        return copier.Copy(m_job.songs.present[planned.song], destination, index);
    }
    if (planned.restaged) {
        // A copy that the copier still holds back is named first, so that the entries stay in
        // playlist order.
        if (m_job.copies->fatOrder) {
            copier.Settle();
        }
        return stagingErrors[index] != 0
            ? stagingErrors[index]
            : platform::RenameEntry(m_job.target + CCopyPlan::StagedName(m_job.staging, index), destination);
    }
    if (planned.action == PlannedSong::Action::kRename) {
        return platform::RenameEntry(m_job.target + planned.from, destination);
    }
    return 0;
}

// The songs to convert, in playlist order, handed to a queue that converts them on every core.
std::unique_ptr<CConversionQueue> CPlanExecutor::StartConversions() const
{
    std::vector<CConversionQueue::Song> songs;
    for (const PlannedSong& planned : m_job.copies->songs) {
        if (planned.action == PlannedSong::Action::kConvert) {
            songs.push_back({m_job.songs.present[planned.song], m_job.songs.files[planned.song].modified});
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
int CPlanExecutor::PutConverted(size_t index, const std::string& destination, platform::FileCopier& copier,
    CopyProgress& progress, CConversionQueue& conversions, std::string& reason)
{
    const PlannedSong& planned = m_job.copies->songs[index];
    CConversionQueue::Result result = conversions.TakeNext();
    if (result.error != 0) {
        reason = std::move(result.reason);
        return result.error;
    }
    // A copy that the copier still holds back is named first, so that the entries stay in
    // playlist order.
    if (m_job.copies->fatOrder) {
        copier.Settle();
    }
    if (const int error = platform::RenameEntry(result.converted, destination); error != 0) {
        platform::RemoveFile(result.converted);
        return error;
    }
    m_convertedBytes[index] = result.bytes;
    progress.bytesTotal
        = progress.bytesTotal - m_job.copies->mp3.LikelyBytes(*m_job.songs.conversions[planned.song]) + result.bytes;
    progress.bytesOnDisk += result.bytes;
    return 0;
}

void CPlanExecutor::RemoveEarlierCopies() const
{
    for (const PlannedRemoval& removal : m_job.copies->removals) {
        for (const std::string& place : removal.places) {
            if (CManifest::IsInside(m_job.target, place)) {
                platform::RemoveFile(m_job.target + place);
            }
        }
    }
}

// Moves every restaged copy into the staging folder; a rename moves no data. What could not be
// moved fails its song in its turn: the errors, a song each.
std::vector<int> CPlanExecutor::StageKeptCopies() const
{
    const CCopyPlan& plan = *m_job.copies;
    std::vector<int> errors(plan.songs.size(), 0);
    bool folderMade = false;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        const PlannedSong& planned = plan.songs[index];
        if (!planned.restaged) {
            continue;
        }
        if (!folderMade) {
            if (const int error = platform::MakeFolderIfMissing(m_job.target + m_job.staging); error != 0) {
                std::fill(errors.begin(), errors.end(), error);
                return errors;
            }
            folderMade = true;
        }
        errors[index] = platform::RenameEntry(
            m_job.target + planned.from, m_job.target + CCopyPlan::StagedName(m_job.staging, index));
    }
    return errors;
}

// What earlier jobs killed on their way left (temporaries) goes, and the staging folders, which
// hold nothing any more unless this job was stopped; the earlier subfolders that no copy uses go
// when they are empty, and an earlier playlist for players unless this job writes it anew.
void CPlanExecutor::TidyUp()
{
    const bool stopped = Stopped();
    std::vector<std::string> folders {""};
    folders.insert(folders.end(), m_job.copies->folders.begin(), m_job.copies->folders.end());
    for (const std::string& folder : folders) {
        if (!m_job.updates) {
            // A folder made afresh holds no earlier job's leftovers: only the copier's hidden
            // folder, where it had to use one.
            platform::RemoveDirectory(m_job.target + folder + std::string(platform::FileCopier::kStagingName));
            continue;
        }
        for (const std::string& name : platform::ListFolder(m_job.target + folder)) {
            const std::string path = m_job.target + folder + name;
            if (!name.starts_with(CManifest::kTemporaryPrefix) || name == CManifest::kFileName
                || (stopped && name.starts_with(CCopyPlan::kStagingPrefix))) {
                continue;
            }
            if (platform::IsDirectory(path)) {
                platform::DirectoryClearer::Clear(path);
            } else {
                platform::RemoveFile(path);
            }
        }
    }
    for (const std::string& folder : m_job.copies->earlierFolders) {
        platform::RemoveDirectory(m_job.target + folder);
    }
    for (const std::string& playlist : m_job.earlierPlaylists) {
        if (stopped || playlist != m_job.playlist) {
            platform::RemoveFile(m_job.target + playlist);
        }
    }
}

// Every copy that stands, as it stands, and for the songs a stopped job did not reach, the earlier
// copies with the places where they wait; the playlists for players that stand.
std::string CPlanExecutor::ManifestText() const
{
    const CCopyPlan& plan = *m_job.copies;
    CManifest::TextBuilder text(plan.songs.size());
    for (const std::string& folder : plan.JournalFolders()) {
        if (platform::IsDirectory(m_job.target + folder)) {
            text.Folder(folder);
        }
    }
    CManifest::Copy record;
    for (size_t index = 0; index < plan.songs.size(); ++index) {
        const bool made = plan.songs[index].Made();
        if (index >= m_reached) {
            if (!made) {
                plan.JournalRecord(index, m_job.songs, m_job.staging, record);
                text.AddCopy(record); // a kept copy, wherever it waits
            }
            continue;
        }
        if (m_destinations[index].empty()) {
            continue;
        }
        plan.JournalRecord(index, m_job.songs, m_job.staging, record);
        record.formerPlaces.clear();
        if (made) {
            // The copier gave the copy its song's bytes and modification time; a conversion, its
            // own bytes and the song's time.
            const bool converted = plan.songs[index].action == PlannedSong::Action::kConvert;
            record.action = converted ? "converted" : "copied";
            record.copySize = converted ? m_convertedBytes[index] : record.copySize;
            record.copyModified = record.songModified;
        }
        text.AddCopy(record);
    }
    // Earlier copies that could not be removed stay the job's own.
    for (size_t index = 0; index < plan.removals.size(); ++index) {
        const std::vector<std::string>& places = plan.removals[index].places;
        if (std::any_of(places.begin(), places.end(),
                [&](const std::string& place) { return platform::Exists(m_job.target + place); })) {
            plan.RemovalRecord(index, record);
            text.AddCopy(record);
        }
    }
    for (const std::string& playlist : m_job.earlierPlaylists) {
        if (playlist != m_job.playlist && platform::Exists(m_job.target + playlist)) {
            text.Playlist(playlist);
        }
    }
    if (m_playlistWritten
        || (!m_job.playlist.empty() && platform::Exists(m_job.target + m_job.playlist)
            && Contains(m_job.earlierPlaylists, m_job.playlist))) {
        text.Playlist(m_job.playlist);
    }
    return text.Text();
}

// Every copy that stands, in playlist order; a playlist that already says so is left as it is.
int CPlanExecutor::WritePlaylist()
{
    std::vector<std::string> names;
    for (size_t index = 0; index < m_destinations.size(); ++index) {
        if (!m_destinations[index].empty()) {
            names.push_back(m_job.copies->songs[index].name);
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

// A copy that differs, or that cannot be read back, is a failed copy, named with its song; any
// such copy ends the job with the count and the first of them.
bool CPlanExecutor::VerifyCopies(JobOutcome& outcome)
{
    const std::string& target = m_job.target;
    m_window.ShowProgressMessage(MessageCatalogue::kDone);
    m_window.AppendMessage(MessageCatalogue::kVerifying);
    m_window.MarkProgressBase();
    platform::CopyVerifier verifier;
    int verified = 0;
    int differing = 0;
    std::string firstDiffering;
    for (size_t index = 0; index < m_destinations.size(); ++index) {
        const std::string& copy = m_destinations[index];
        const PlannedSong& planned = m_job.copies->songs[index];
        // Kept copies were read back by the job that made them; an MP3 has no song to compare with.
        if (copy.empty() || planned.action != PlannedSong::Action::kCopy) {
            continue;
        }
        const std::string& song = m_job.songs.present[planned.song];
        m_window.ShowProgress(std::to_string(++verified));
        m_window.Repaint();
        const int error = verifier.Verify(song, copy);
        if (error == EINTR && platform::Interruption::Requested()) {
            m_window.FailWithText(Format(Load(MessageCatalogue::kInterrupted), outcome.copied, m_window.Shown(target)));
            return false;
        }
        if (error != 0) {
            --outcome.copied;
            ++outcome.failed;
            firstDiffering = differing++ == 0 ? copy : firstDiffering;
            m_window.NoteCopyFailure(song, platform::ErrorText(error));
        }
    }
    if (differing > 0) {
        m_window.FailWithText(Format(
            Load(MessageCatalogue::kCopiesDiffer), differing, m_window.Shown(target), m_window.Shown(firstDiffering)));
        return false;
    }
    return true;
}
