#include "ZobrelApp.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "DevicePlaylist.h"
#include "JobQuestions.h"
#include "JobSettings.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "PlanExecutor.h"
#include "TextFormat.h"
#include "media/ConverterModule.h"
#include "media/SongConverter.h"
#include "platform/FileCopier.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemFlush.h"
#include "platform/FolderLock.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "platform/TextCompare.h"
#include "playlist/PathMap.h"
#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistFormats.h"
#include "playlist/SongLocator.h"

namespace {

using MessageCatalogue::Load;

using TextFormat::Format;

// The folder that holds a path's last entry, as written ("." when it names none).
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool IsSameOrBelow(const std::string& canonicalPath, const std::string& canonicalFolder)
{
    if (canonicalPath.size() < canonicalFolder.size()
        || canonicalPath.compare(0, canonicalFolder.size(), canonicalFolder) != 0) {
        return false;
    }
    return canonicalPath.size() == canonicalFolder.size() || canonicalFolder == "/"
        || canonicalPath[canonicalFolder.size()] == '/';
}

// The line that ends a finished job's report: how many songs were copied (converted and kept among
// them, where there are such) and where they went.
std::string OutcomeText(const JobOutcome& outcome, bool updated, const std::string& target)
{
    const int copied = outcome.copied;
    if (updated && outcome.converted > 0) {
        return Format(Load(MessageCatalogue::kConvertedAndUpdated), copied, target, outcome.converted, outcome.kept);
    }
    if (updated) {
        return Format(Load(MessageCatalogue::kUpdated), copied, target, outcome.kept);
    }
    if (outcome.converted > 0) {
        return Format(Load(MessageCatalogue::kConverted), copied, target, outcome.converted);
    }
    return Format(Load(MessageCatalogue::kCopiedTo), copied, target);
}

} // namespace

CZobrelApp::CZobrelApp(CJobWindow& mainWindow, CJobQuestions& questions)
    : m_pMainWnd(&mainWindow)
    , m_pQuestions(&questions)
{ }

CZobrelApp::~CZobrelApp() = default;

JobOutcome CZobrelApp::ProcessPlaylist(const std::string& playlistPath)
{
    const CJobSettings settings;
    JobOutcome outcome;
    SplitPlaylistPath(playlistPath);
    m_pMainWnd->ShowMessage(MessageCatalogue::kParsing);

    std::unique_ptr<CPlaylistReader> reader = ReadSongs(playlistPath);
    if (!reader) {
        return outcome;
    }
    m_pMainWnd->AppendText(Format(Load(MessageCatalogue::kFoundSongs), static_cast<int>(reader->GetSongs().size())));
    ShowLeftOut(settings, reader->GetLeftOut());
    m_pMainWnd->AppendMessage(MessageCatalogue::kCheckingPresence);

    FoundSongs songs = FindSongs(reader->GetSongs(), playlistPath, settings);
    const media::SongConverter* converter = nullptr;
    if (!SortByContent(settings, songs, converter)) {
        return outcome;
    }
    const std::vector<std::string>& missing = songs.missing;
    const int missingCount = static_cast<int>(missing.size());
    m_pMainWnd->AppendText(Format(Load(MessageCatalogue::kMissingCount), missingCount));
    ShowLeftOut(settings, songs.leftOut);
    // Only OK goes on: a question that ended without an answer (closed from outside) stops.
    if (!settings.m_bIgnoreMissing && missingCount > 0 && m_pQuestions->AskMissingFiles(missing) != DialogResult::kOk) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kStoppedMissing);
        return outcome;
    }

    m_pMainWnd->AppendMessage(MessageCatalogue::kCreatingDirectories);
    JobPlan job;
    job.target = GetTargetDirectory();
    job.songs = std::move(songs);
    job.converter = converter;
    const std::string& target = job.target;
    // Held until the copies are on the disk, so that a second job cannot erase them meanwhile.
    const platform::FolderLock lock(target);
    if (!lock.Held()) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kTargetBusy), Shown(target)));
        return outcome;
    }
    if (!PrepareTarget(settings, playlistPath, job)) {
        return outcome;
    }
    CPlanExecutor executor(job, *m_pMainWnd);
    // Before anything changes, the folder lists what the job may leave in it, also when killed.
    if (const int error = executor.WriteJournal(); error != 0) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kManifestNotWritten),
            Shown(target + CManifest::kFileName), platform::ErrorText(error)));
        return outcome;
    }
    m_pMainWnd->AppendMessage(MessageCatalogue::kDone);
    m_pMainWnd->AppendMessage(MessageCatalogue::kCopying);
    m_pMainWnd->MarkProgressBase();

    CopyProgress progress {0, static_cast<int>(job.copies->songs.size()), 0, job.copies->BytesToWrite(job.songs)};
    // Watching before the first copy, so that the flush reports every write error of the job.
    platform::FileSystemFlush flush(target);
    platform::FileCopier copier; // after the progress, which it reports to until it goes
    copier.OnBytesWritten([this, &progress](unsigned long long bytes) {
        progress.bytesOnDisk += bytes;
        m_pMainWnd->NoteProgress(progress);
    });
    copier.OnLateFailure([this, &job, &outcome, &executor](size_t index, int error) {
        --outcome.copied;
        ++outcome.failed;
        executor.ForgetCopy(index);
        m_pMainWnd->NoteCopyFailure(job.songs.present[job.copies->songs[index].song], platform::ErrorText(error));
    });
    const int stop = executor.CarryOut(copier, progress, outcome);

    // "done", and "N songs were copied" after a stop, mean on the disk, also for a USB stick that
    // is pulled out right after; so do the manifest and the playlist for players.
    copier.Settle();
    copier.OnBytesWritten({});
    copier.OnLateFailure({});
    executor.TidyUp();
    const int playlistError = job.playlist.empty() || stop != 0 ? 0 : executor.WritePlaylist();
    const std::string manifest = executor.ManifestText();
    const int manifestError = job.updates && manifest == job.earlierText ? 0 : CManifest::WriteText(target, manifest);
    if (const int error = flush.Flush(); error != 0) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kNotFlushed), Shown(target), platform::ErrorText(error),
            Shown(executor.FirstCopy().empty() ? target : executor.FirstCopy())));
        return outcome;
    }
    if (stop != 0) {
        m_pMainWnd->FailWithText(Format(Load(stop), outcome.copied, Shown(target)));
        return outcome;
    }
    if (manifestError != 0) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kManifestNotWritten),
            Shown(target + CManifest::kFileName), platform::ErrorText(manifestError)));
        return outcome;
    }
    if (playlistError != 0) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kPlaylistNotWritten), Shown(target + job.playlist),
            platform::ErrorText(playlistError)));
        return outcome;
    }
    if (settings.m_bVerifyCopies && !executor.VerifyCopies(outcome)) {
        return outcome;
    }
    reader.reset();
    m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
    // Going on without the missing songs is no job done when none was there.
    if (job.songs.present.empty()) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kNoSongThere);
        return outcome;
    }
    if (outcome.failed > 0) {
        m_pMainWnd->AppendText(Format(Load(MessageCatalogue::kCopiesFailed), outcome.failed));
    }
    m_pMainWnd->AppendMessage(MessageCatalogue::kFinished);
    m_pMainWnd->AppendText('\n' + OutcomeText(outcome, job.updates, Shown(target)));
    m_pMainWnd->FinishJob();
    outcome.end = JobOutcome::End::kFinished;
    return outcome;
}

bool CZobrelApp::PlanJob(const std::string& playlistPath, JobPlan& job)
{
    const CJobSettings settings;
    SplitPlaylistPath(playlistPath);
    const std::unique_ptr<CPlaylistReader> reader = ReadSongs(playlistPath);
    if (!reader) {
        return false;
    }
    job.songs = FindSongs(reader->GetSongs(), playlistPath, settings);
    const std::vector<std::string>& leftOut = reader->GetLeftOut();
    job.songs.leftOut.insert(job.songs.leftOut.begin(), leftOut.begin(), leftOut.end());
    if (!SortByContent(settings, job.songs, job.converter)) {
        return false;
    }
    job.target = GetTargetDirectory();
    Decide(settings, job);
    return true;
}

std::string CZobrelApp::GetTargetDirectory()
{
    const CJobSettings settings;
    std::string target = settings.m_strTargetDir;
    if (target.empty()) {
        // Named after the playlist, as the file system beside it takes names (a playlist called
        // "Road: Trip" on a FAT stick gets the folder "Road_ Trip").
        const std::string folder = platform::PathParts {m_szDrive, m_szDir, {}, {}}.Join();
        const std::string name = m_szFname.empty()
            ? m_szFname
            : platform::NamePolicy::ForFolder(folder.empty() ? "." : folder).Accept(m_szFname, {}, {});
        target = platform::PathParts {m_szDrive, m_szDir + name, {}, {}}.Join();
    }
    if (target.empty() || target.back() != platform::kNativeSeparator) {
        target += platform::kNativeSeparator;
    }
    return target;
}

platform::ClearReport CZobrelApp::ClearDirectory(const std::string& folder)
{
    return platform::DirectoryClearer::Clear(folder);
}

std::string CZobrelApp::Shown(const std::string& name) const
{
    return m_pMainWnd->Shown(name);
}

int CZobrelApp::FindNumber(std::string_view title, int& length)
{
    // The scan includes the position of the terminating zero, so that a run reaching the end of
    // the title is closed there.
    int start = -1;
    length = -1;
    for (size_t i = 0; length < 0 && i <= title.size(); ++i) {
        const char c = i < title.size() ? title[i] : '\0';
        if (c >= '0' && c <= '9') {
            if (start < 0) {
                start = static_cast<int>(i);
            }
        } else if (start >= 0) {
            length = static_cast<int>(i) - start;
        }
    }
    return start;
}

void CZobrelApp::SplitPlaylistPath(const std::string& playlistPath)
{
    platform::PathParts parts = platform::PathParts::Split(playlistPath);
    m_szDrive = std::move(parts.drive);
    m_szDir = std::move(parts.dir);
    m_szFname = std::move(parts.fname);
    m_szExt = std::move(parts.ext);
}

// The reader for the playlist's format, after it has read the playlist; null when the job ended
// here (unknown format, unreadable file, no songs), with its message shown.
std::unique_ptr<CPlaylistReader> CZobrelApp::ReadSongs(const std::string& playlistPath)
{
    std::unique_ptr<CPlaylistReader> reader = PlaylistFormats::ReaderFor(m_szExt);
    if (!reader) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kUnknownExtension);
        return nullptr;
    }
    try {
        reader->ReadPlaylist(playlistPath);
    } catch (const platform::FileError& error) {
        reader.reset();
        m_pMainWnd->FailWithText(
            Format(Load(MessageCatalogue::kPlaylistUnreadable), Shown(playlistPath), error.Reason()));
        return nullptr;
    }
    if (reader->IsStream()) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kStreamManifest), Shown(playlistPath)));
        return nullptr;
    }
    if (reader->GetSongs().empty()) {
        // A playlist of songs that the filter all left out says so, and which they were.
        if (const std::vector<std::string>& leftOut = reader->GetLeftOut(); !leftOut.empty()) {
            m_pMainWnd->NoteLeftOut(leftOut);
            m_pMainWnd->FailWithText(Load(MessageCatalogue::kNoSongs) + '\n'
                + Format(Load(MessageCatalogue::kLeftOut), static_cast<int>(leftOut.size())));
        } else {
            m_pMainWnd->FailWithMessage(MessageCatalogue::kNoSongs);
        }
        return nullptr;
    }
    return reader;
}

// Every entry is looked for once, by one locator, so that each folder is listed at most once.
FoundSongs CZobrelApp::FindSongs(const CSongList& songs, const std::string& playlistPath, const CJobSettings& settings)
{
    CSongLocator locator(
        PlaylistEntry::FolderOf(platform::AbsolutePath(playlistPath)), CPathMap::FromText(settings.m_strPathMap));
    FoundSongs found;
    found.present.reserve(songs.size());
    found.files.reserve(songs.size());
    std::string song;
    std::string path;
    platform::SourceFile file;
    for (const std::string_view entry : songs) {
        song.assign(entry);
        if (!locator.Locate(song, path, file)) {
            found.missing.push_back(song);
            continue;
        }
        found.present.push_back(path);
        found.files.push_back(file);
    }
    // Shown as the search read the playlist's names, once it has seen them all.
    for (std::string& missing : found.missing) {
        missing = locator.Readable(missing);
    }
    return found;
}

// With conversion on, every song whose name does not end in "mp3" is probed: audio in another
// format becomes an MP3 copy, MP3 audio is copied as it is, and a file that holds no audio follows
// the mp3 filter (left out, or copied as it is). The audio module is loaded only for such a song.
// False when it cannot be loaded, with the message shown.
bool CZobrelApp::SortByContent(const CJobSettings& settings, FoundSongs& songs, const media::SongConverter*& converter)
{
    converter = nullptr;
    if (!settings.m_bConvertToMp3) {
        return true;
    }
    FoundSongs sorted;
    sorted.missing = std::move(songs.missing);
    sorted.leftOut = std::move(songs.leftOut);
    sorted.conversions.reserve(songs.present.size());
    for (size_t index = 0; index < songs.present.size(); ++index) {
        std::string& song = songs.present[index];
        std::optional<double> conversion;
        if (!CPlaylistReader::PassesMp3Filter(song)) {
            if (converter == nullptr) {
                std::string why;
                converter = media::ConverterModule::Get(why);
                if (converter == nullptr) {
                    m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kCannotConvert), why));
                    return false;
                }
            }
            const media::SongContent content = converter->Probe(song);
            if (content.content == media::Content::kNotAudio && settings.m_bIgnoreNonMp3) {
                sorted.leftOut.push_back(std::move(song));
                continue;
            }
            if (content.content == media::Content::kOtherAudio) {
                conversion = content.seconds;
            }
        }
        sorted.present.push_back(std::move(song));
        sorted.files.push_back(songs.files[index]);
        sorted.conversions.push_back(conversion);
    }
    songs = std::move(sorted);
    return true;
}

// Names what the mp3 filter left out, and says why: the name, or with conversion on, the content.
void CZobrelApp::ShowLeftOut(const CJobSettings& settings, const std::vector<std::string>& leftOut)
{
    if (leftOut.empty()) {
        return;
    }
    const int message = settings.m_bConvertToMp3 ? MessageCatalogue::kLeftOutNoAudio : MessageCatalogue::kLeftOut;
    m_pMainWnd->AppendText(Format(Load(message), static_cast<int>(leftOut.size())) + '\n');
    m_pMainWnd->NoteLeftOut(leftOut);
}

// Decides what becomes of the output folder and of each song: an update of an earlier job's folder
// when that is asked for and the folder has a manifest, unless a copy would land on something that
// no job made; otherwise a full run, which erases an existing folder first, asking unless cleaning
// is on and the folder holds only what earlier jobs made.
void CZobrelApp::Decide(const CJobSettings& settings, JobPlan& job)
{
    const std::string& target = job.target;
    const platform::NamePolicy policy = platform::NamePolicy::ForFolder(target);
    job.playlist = settings.m_bWritePlaylist ? DevicePlaylist::NameFor(m_szFname, policy) : std::string();
    const bool exists = platform::Exists(target);
    std::string earlierText;
    std::optional<CManifest> earlier = exists ? CManifest::ReadFrom(target, &earlierText) : std::nullopt;
    if (settings.m_bUpdateTarget && earlier) {
        job.copies.emplace(job.songs, target, settings, std::move(earlier), policy);
        if (!Clashes(*job.copies, target, job.playlist, policy)) {
            job.updates = true;
            job.earlierPlaylists = job.copies->earlier->playlists;
            job.earlierText = std::move(earlierText);
            job.staging = CCopyPlan::StagingFolderIn(target);
        } else {
            earlier = std::move(job.copies->earlier);
            job.copies.reset();
        }
    }
    if (!job.copies) {
        job.copies.emplace(job.songs, target, settings, std::nullopt, policy);
        job.erases = exists;
        job.asks
            = exists && (!settings.m_bCleanTargetDir || (earlier ? *earlier : CManifest()).FirstForeignEntry(target));
    }
    job.room = RoomFor(job);
}

// True when the update would put a copy, a folder or the playlist where something stands that no
// job made: the user's own file, which only the erase question may take, or a link in place of a
// subfolder.
bool CZobrelApp::Clashes(
    const CCopyPlan& plan, const std::string& target, const std::string& playlist, const platform::NamePolicy& policy)
{
    // Names as the file system tells them apart (FAT ignores letter case); each folder listed once.
    std::unordered_set<std::string> own;
    for (const std::string& name : plan.earlier->OwnNames()) {
        own.insert(policy.Key(name));
    }
    std::unordered_map<std::string, std::unordered_set<std::string>> standing; // per folder
    auto foreign = [&](const std::string& folder, const std::string& name) {
        const std::string key = policy.Key(name);
        if (own.contains(key)) {
            return false;
        }
        const auto [names, listed] = standing.try_emplace(folder);
        if (listed) {
            for (const std::string& entry : platform::ListFolder(target + folder)) {
                names->second.insert(policy.Key(folder + entry));
            }
        }
        return names->second.contains(key);
    };
    for (const PlannedSong& planned : plan.songs) {
        if (planned.action != PlannedSong::Action::kKeep && foreign(planned.folder, planned.name)) {
            return true;
        }
    }
    // A subfolder must be a folder of the output folder's own: copies never go through a link.
    for (const std::string& folder : plan.folders) {
        const std::string path = target + folder;
        if (platform::IsSymbolicLink(path) || (platform::Exists(path) && !platform::IsDirectory(path))) {
            return true;
        }
    }
    return !playlist.empty() && foreign("", playlist);
}

// Every copy (an MP3 as much as its duration can take), and every new folder, takes whole blocks
// of its file system; an output folder that
// will be erased first gives back what its own files take, an update what the copies it removes
// take.
RoomNeeded CZobrelApp::RoomFor(const JobPlan& job)
{
    RoomNeeded room;
    const std::optional<platform::FreeSpace> space = platform::FreeSpaceFor(job.target);
    if (!space) {
        return room;
    }
    const unsigned long long block = space->blockSize;
    auto blocksOf = [block](unsigned long long bytes) { return (bytes + block - 1) / block * block; };
    const CCopyPlan& plan = *job.copies;
    for (const PlannedSong& planned : plan.songs) {
        if (planned.Made()) {
            room.needed += blocksOf(plan.MostBytes(planned, job.songs));
        }
    }
    for (const std::string& folder : plan.folders) {
        room.needed += job.erases || !platform::IsDirectory(job.target + folder) ? block : 0;
    }
    room.free = space->bytes;
    if (job.erases) {
        room.free += platform::DirectoryClearer::Reclaimable(job.target, block);
    }
    for (const PlannedRemoval& removal : plan.removals) {
        for (const std::string& place : removal.places) {
            if (const auto file = platform::RegularFileItself(job.target + place);
                file && CManifest::IsInside(job.target, place)) {
                room.free += blocksOf(file->size);
            }
        }
    }
    room.known = true;
    return room;
}

// Checks the room, erases an existing output folder when the plan says so (asking first when it
// says so) and creates it afresh. False when the job ended here, with its message shown.
bool CZobrelApp::PrepareTarget(const CJobSettings& settings, const std::string& playlistPath, JobPlan& job)
{
    const std::string& target = job.target;
    Decide(settings, job);
    // Only erasing and removing can take what the job reads; an update that keeps everything cannot.
    const bool removes = job.erases || !job.copies->removals.empty() || !job.earlierPlaylists.empty();
    if (removes && platform::Exists(target)) {
        if (const int refusal = RefusalToErase(target, playlistPath, job.songs.present); refusal != 0) {
            m_pMainWnd->FailWithText(Format(Load(refusal), Shown(target)));
            return false;
        }
    }
    // A stick too small for the playlist ends the job before anything is erased, not halfway.
    if (!job.room.Enough()) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kNoRoom), Shown(target),
            TextFormat::Size(job.room.needed), TextFormat::Size(job.room.free)));
        return false;
    }
    if (job.asks) {
        const int answer = m_pQuestions->AskYesNo(Format(Load(MessageCatalogue::kEraseQuestion), Shown(target)));
        if (answer != DialogResult::kYes) {
            m_pMainWnd->FailWithMessage(MessageCatalogue::kStoppedTargetExists);
            return false;
        }
    }
    if (job.erases) {
        const platform::ClearReport report = ClearDirectory(target);
        if (!report.Complete()) {
            m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kTargetNotErased), Shown(report.firstLeft),
                report.firstReason, static_cast<int>(report.leftCount), Shown(target)));
            return false;
        }
    }
    if (const int error = platform::MakeFolderIfMissing(target); error != 0) {
        m_pMainWnd->FailWithText(
            Format(Load(MessageCatalogue::kTargetNotCreated), Shown(target), platform::ErrorText(error)));
        return false;
    }
    return true;
}

// The catalogue entry that says why the existing output folder must not be erased, or 0. Erasing
// is refused for the file system's root, a folder that is or holds the home folder, and a folder
// that holds the playlist or a present song at any depth: the job would destroy its own input.
int CZobrelApp::RefusalToErase(
    const std::string& target, const std::string& playlistPath, const std::vector<std::string>& songs)
{
    if (platform::IsSymbolicLink(target)) {
        return 0; // only the link is removed; what it points to stays
    }
    const std::string canonicalTarget = platform::CanonicalPath(target);
    if (canonicalTarget.empty()) {
        return 0; // nothing there that clearing could reach
    }
    if (canonicalTarget == "/") {
        return MessageCatalogue::kTargetTooWide;
    }
    if (const auto home = platform::HomeDirectory()) {
        const std::string canonicalHome = platform::CanonicalPath(*home);
        if (!canonicalHome.empty() && IsSameOrBelow(canonicalHome, canonicalTarget)) {
            return MessageCatalogue::kTargetTooWide;
        }
    }
    m_canonicalFolders.clear();
    if (IsInside(playlistPath, canonicalTarget)) {
        return MessageCatalogue::kTargetHoldsSongs;
    }
    for (const std::string& song : songs) {
        if (IsInside(song, canonicalTarget)) {
            return MessageCatalogue::kTargetHoldsSongs;
        }
    }
    return 0;
}

// True when erasing the folder would take the file at path with it: its folder lies in the
// erased folder, or it is a link to a file that does. Missing files are never inside.
bool CZobrelApp::IsInside(const std::string& path, const std::string& canonicalFolder)
{
    const platform::EntryKind kind = platform::KindOf(path);
    if (kind == platform::EntryKind::kNone) {
        return false;
    }
    if (kind == platform::EntryKind::kSymbolicLink && IsSameOrBelow(platform::CanonicalPath(path), canonicalFolder)) {
        return true;
    }
    const std::string folder = FolderOf(path);
    auto found = m_canonicalFolders.find(folder);
    if (found == m_canonicalFolders.end()) {
        found = m_canonicalFolders.emplace(folder, platform::CanonicalPath(folder)).first;
    }
    return !found->second.empty() && IsSameOrBelow(found->second, canonicalFolder);
}
