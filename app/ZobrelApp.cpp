#include "ZobrelApp.h"

#include <algorithm>
#include <cerrno>
#include <optional>

#include "CopyNamer.h"
#include "JobQuestions.h"
#include "JobSettings.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"
#include "platform/CopyVerifier.h"
#include "platform/FileCopier.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemFlush.h"
#include "platform/FolderLock.h"
#include "platform/Interruption.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "platform/TextCompare.h"
#include "playlist/B4sReader.h"
#include "playlist/M3uReader.h"
#include "playlist/PathMap.h"
#include "playlist/PlaylistEntry.h"
#include "playlist/PlsReader.h"
#include "playlist/SongLocator.h"

namespace {

using MessageCatalogue::Load;
using TextFormat::Format;

std::unique_ptr<CPlaylistReader> CreateReader(const std::string& extension)
{
    if (platform::EqualsNoCase(extension, ".pls")) {
        return std::make_unique<CPlsReader>();
    }
    if (platform::EqualsNoCase(extension, ".m3u") || platform::EqualsNoCase(extension, ".m3u8")) {
        return std::make_unique<CM3uReader>();
    }
    if (platform::EqualsNoCase(extension, ".b4s")) {
        return std::make_unique<CB4sReader>();
    }
    return nullptr;
}

// Creates a folder; 0 when it stands afterwards, else why it does not.
int MakeFolder(const std::string& folder)
{
    const int error = platform::MakeDirectory(folder);
    return error == 0 || platform::IsDirectory(folder) ? 0 : error;
}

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
    m_pMainWnd->AppendMessage(MessageCatalogue::kCheckingPresence);

    const FoundSongs songs = FindSongs(reader->GetSongs(), playlistPath, settings);
    const std::vector<std::string>& missing = songs.missing;
    const int missingCount = static_cast<int>(missing.size());
    m_pMainWnd->AppendText(Format(Load(MessageCatalogue::kMissingCount), missingCount));
    // Only OK goes on: a question that ended without an answer (closed from outside) stops.
    if (!settings.m_bIgnoreMissing && missingCount > 0 && m_pQuestions->AskMissingFiles(missing) != DialogResult::kOk) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kStoppedMissing);
        return outcome;
    }

    m_pMainWnd->AppendMessage(MessageCatalogue::kCreatingDirectories);
    const std::string target = GetTargetDirectory();
    // Held until the copies are on the disk, so that a second job cannot erase them meanwhile.
    const platform::FolderLock lock(target);
    if (!lock.Held()) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kTargetBusy), Shown(target)));
        return outcome;
    }
    if (!PrepareTarget(settings, target, playlistPath, songs)) {
        return outcome;
    }
    m_pMainWnd->AppendMessage(MessageCatalogue::kDone);
    m_pMainWnd->AppendMessage(MessageCatalogue::kCopying);
    m_pMainWnd->MarkProgressBase();

    CopyProgress progress {0, static_cast<int>(songs.present.size()), 0, 0};
    for (const platform::SourceFile& file : songs.files) {
        progress.bytesTotal += file.size;
    }
    // Watching before the first copy, so that the flush reports every write error of the job.
    platform::FileSystemFlush flush(target);
    platform::FileCopier copier; // after the progress, which it reports to until it goes
    copier.OnBytesWritten([this, &progress](unsigned long long bytes) {
        progress.bytesOnDisk += bytes;
        m_pMainWnd->NoteProgress(progress);
    });
    CopiesMade made;
    if (settings.m_bVerifyCopies) {
        made.destinations.resize(songs.present.size());
    }
    copier.OnLateFailure([this, &songs, &outcome, &made](size_t index, int error) {
        --outcome.copied;
        ++outcome.failed;
        if (!made.destinations.empty()) {
            made.destinations[index].clear();
        }
        m_pMainWnd->NoteCopyFailure(songs.present[index], platform::ErrorText(error));
    });
    const int stop = CopySongs(songs, target, settings, copier, progress, outcome, made);

    // "done", and "N songs were copied" after a stop, mean on the disk, also for a USB stick that
    // is pulled out right after.
    copier.Settle();
    copier.OnBytesWritten({});
    copier.OnLateFailure({});
    if (const int error = flush.Flush(); error != 0) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kNotFlushed), Shown(target), platform::ErrorText(error),
            Shown(made.first.empty() ? target : made.first)));
        return outcome;
    }
    if (stop != 0) {
        m_pMainWnd->FailWithText(Format(Load(stop), outcome.copied, Shown(target)));
        return outcome;
    }
    if (settings.m_bVerifyCopies && !VerifyCopies(songs, target, made, outcome)) {
        return outcome;
    }
    reader.reset();
    m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
    if (outcome.failed > 0) {
        m_pMainWnd->AppendText(Format(Load(MessageCatalogue::kCopiesFailed), outcome.failed));
    }
    m_pMainWnd->AppendMessage(MessageCatalogue::kFinished);
    m_pMainWnd->FinishJob();
    outcome.end = JobOutcome::End::kFinished;
    return outcome;
}

// The copy loop: every present song under its new name into its folder. 0 when every song had its
// turn, else the message of what ended the loop (a full disk, an interruption). A song that is gone
// or no longer what the search found is a failed copy.
int CZobrelApp::CopySongs(const FoundSongs& songs, const std::string& target, const CJobSettings& settings,
    platform::FileCopier& copier, CopyProgress& progress, JobOutcome& outcome, CopiesMade& made)
{
    CCopyNamer namer(target, static_cast<int>(songs.present.size()), settings, platform::NamePolicy::ForFolder(target));
    std::string destination;
    int folderError = 0; // why the current subfolder could not be made; its songs then fail
    for (size_t index = 0; index < songs.present.size(); ++index) {
        const std::string& song = songs.present[index];
        if (platform::Interruption::Requested()) {
            return MessageCatalogue::kInterrupted;
        }
        bool newFolder = false;
        const std::string& numberText = namer.NameNext(song, destination, newFolder);
        if (newFolder) {
            folderError = MakeFolder(namer.CurrentFolder());
        }
        m_pMainWnd->ShowProgress(numberText);
        m_pMainWnd->Repaint();

        const int error = folderError != 0 ? folderError : copier.Copy(song, destination, index);
        if (error == ENOSPC || error == EDQUOT) {
            return MessageCatalogue::kDiskFull;
        }
        if (error == EINTR && platform::Interruption::Requested()) {
            return MessageCatalogue::kInterrupted;
        }
        if (error == 0) {
            ++outcome.copied;
            if (made.first.empty()) {
                made.first = destination;
            }
            if (!made.destinations.empty()) {
                made.destinations[index] = destination;
            }
        } else {
            ++outcome.failed;
            m_pMainWnd->NoteCopyFailure(song, platform::ErrorText(error));
        }
        ++progress.songsDone;
        m_pMainWnd->NoteProgress(progress);
        namer.Advance();
    }
    return 0;
}

// Reads every copy back from the disk, after the flush, and compares it with its song. A copy that
// differs, or that cannot be read back, is a failed copy, named with its song; any such copy ends
// the job with the count and the first of them. False when the job ended here.
bool CZobrelApp::VerifyCopies(
    const FoundSongs& songs, const std::string& target, const CopiesMade& made, JobOutcome& outcome)
{
    m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
    m_pMainWnd->AppendMessage(MessageCatalogue::kVerifying);
    m_pMainWnd->MarkProgressBase();
    platform::CopyVerifier verifier;
    int verified = 0;
    int differing = 0;
    std::string firstDiffering;
    for (size_t index = 0; index < made.destinations.size(); ++index) {
        const std::string& copy = made.destinations[index];
        if (copy.empty()) {
            continue;
        }
        m_pMainWnd->ShowProgress(std::to_string(++verified));
        m_pMainWnd->Repaint();
        const int error = verifier.Verify(songs.present[index], copy);
        if (error == EINTR && platform::Interruption::Requested()) {
            m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kInterrupted), outcome.copied, Shown(target)));
            return false;
        }
        if (error != 0) {
            --outcome.copied;
            ++outcome.failed;
            firstDiffering = differing++ == 0 ? copy : firstDiffering;
            m_pMainWnd->NoteCopyFailure(songs.present[index], platform::ErrorText(error));
        }
    }
    if (differing > 0) {
        m_pMainWnd->FailWithText(
            Format(Load(MessageCatalogue::kCopiesDiffer), differing, Shown(target), Shown(firstDiffering)));
        return false;
    }
    return true;
}

bool CZobrelApp::PlanCopies(const std::string& playlistPath, std::vector<PlannedCopy>& copies,
    std::vector<std::string>& missing, RoomNeeded& room)
{
    const CJobSettings settings;
    SplitPlaylistPath(playlistPath);
    const std::unique_ptr<CPlaylistReader> reader = ReadSongs(playlistPath);
    if (!reader) {
        return false;
    }
    FoundSongs songs = FindSongs(reader->GetSongs(), playlistPath, settings);
    missing = std::move(songs.missing);
    const std::string target = GetTargetDirectory();
    room = RoomFor(songs, target, settings, platform::Exists(target));
    CCopyNamer namer(target, static_cast<int>(songs.present.size()), settings, platform::NamePolicy::ForFolder(target));
    for (const std::string& song : songs.present) {
        bool newFolder = false;
        std::string destination;
        namer.NameNext(song, destination, newFolder);
        copies.push_back({song, std::move(destination)});
        namer.Advance();
    }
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
    std::unique_ptr<CPlaylistReader> reader = CreateReader(m_szExt);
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
    if (reader->GetSongs().empty()) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kNoSongs);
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
    return found;
}

// Every copy, and every subfolder, takes whole blocks of its file system; an output folder that
// will be erased first gives back what its own files take.
RoomNeeded CZobrelApp::RoomFor(
    const FoundSongs& songs, const std::string& target, const CJobSettings& settings, bool erasing)
{
    RoomNeeded room;
    const std::optional<platform::FreeSpace> space = platform::FreeSpaceFor(target);
    if (!space) {
        return room;
    }
    const unsigned long long block = space->blockSize;
    for (const platform::SourceFile& file : songs.files) {
        room.needed += (file.size + block - 1) / block * block;
    }
    if (settings.m_bSplitIntoSubdirs) {
        room.needed += static_cast<unsigned long long>(std::max(1, settings.m_nSubdirCount)) * block;
    }
    room.free = space->bytes + (erasing ? platform::DirectoryClearer::Reclaimable(target, block) : 0);
    room.known = true;
    return room;
}

// Checks the room, erases an existing output folder (asking first unless cleaning is on) and
// creates it afresh.
// False when the job ended here, with its message shown.
bool CZobrelApp::PrepareTarget(
    const CJobSettings& settings, const std::string& target, const std::string& playlistPath, const FoundSongs& songs)
{
    const bool exists = platform::Exists(target);
    if (exists) {
        if (const int refusal = RefusalToErase(target, playlistPath, songs.present); refusal != 0) {
            m_pMainWnd->FailWithText(Format(Load(refusal), Shown(target)));
            return false;
        }
    }
    // A stick too small for the playlist ends the job before anything is erased, not halfway.
    if (const RoomNeeded room = RoomFor(songs, target, settings, exists); !room.Enough()) {
        m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kNoRoom), Shown(target), TextFormat::Size(room.needed),
            TextFormat::Size(room.free)));
        return false;
    }
    if (exists) {
        if (!settings.m_bCleanTargetDir) {
            const int answer = m_pQuestions->AskYesNo(Format(Load(MessageCatalogue::kEraseQuestion), Shown(target)));
            if (answer != DialogResult::kYes) {
                m_pMainWnd->FailWithMessage(MessageCatalogue::kStoppedTargetExists);
                return false;
            }
        }
        const platform::ClearReport report = ClearDirectory(target);
        if (!report.Complete()) {
            m_pMainWnd->FailWithText(Format(Load(MessageCatalogue::kTargetNotErased), Shown(report.firstLeft),
                report.firstReason, static_cast<int>(report.leftCount), Shown(target)));
            return false;
        }
    }
    if (const int error = MakeFolder(target); error != 0) {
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
