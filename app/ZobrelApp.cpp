#include "ZobrelApp.h"

#include <optional>
#include <unordered_set>

#include "DiscStep.h"
#include "JobKind.h"
#include "JobQuestions.h"
#include "JobReporter.h"
#include "JobSettings.h"
#include "JobStep.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"
#include "media/ConverterModule.h"
#include "media/SongConverter.h"
#include "output/CopyProgress.h"
#include "output/FolderSnapshot.h"
#include "output/LoudnessSurvey.h"
#include "output/OutputPlanner.h"
#include "output/PlanExecutor.h"
#include "platform/FileCopier.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemFlush.h"
#include "platform/FolderLock.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "playlist/PathMap.h"
#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistFormats.h"
#include "playlist/SongLocator.h"

namespace {

using MessageCatalogue::Load;

using MessageCatalogue::Format;

// True when the name ends in ".mp3", in any letter case.
bool HasMp3Ending(const std::string& path)
{
    return path.size() >= 4 && path[path.size() - 4] == '.' && (path[path.size() - 3] | 0x20) == 'm'
        && (path[path.size() - 2] | 0x20) == 'p' && path[path.size() - 1] == '3';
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
    const CJobKind kind = CJobKind::Of(settings, !m_setFolder.empty());
    JobOutcome outcome;
    SplitPlaylistPath(playlistPath);
    m_pMainWnd->ShowMessage(MessageCatalogue::kParsing);
    if (!PlayerKnown(settings)) {
        return outcome;
    }

    // Read.
    std::unique_ptr<CPlaylistReader> reader = ReadSongs(playlistPath, settings);
    if (!reader) {
        return outcome;
    }
    ShowWhatWasRead(settings, *reader);

    // Find.
    JobPlan job;
    if (!Find(settings, kind, *reader, playlistPath, job)) {
        return outcome;
    }

    // Plan: where the job writes (its output folder, or for a disc a scratch folder beside its
    // image), held until the copies are on the disk, so that a second job cannot erase them.
    m_pMainWnd->AppendMessage(MessageCatalogue::kCreatingDirectories);
    const std::unique_ptr<CJobStep> step
        = CJobStep::Open(settings, kind, TargetDirectoryOf(settings), m_szFname, *m_pMainWnd, *m_pQuestions);
    if (!step) {
        return outcome;
    }
    job.target = step->Workplace();
    if (!WithinReach(job.target, playlistPath)) {
        return outcome;
    }
    const platform::FolderLock lock(job.target);
    if (!lock.Held()) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetBusy, Shown(job.target)));
        return outcome;
    }
    if (!step->Prepare()) {
        return outcome;
    }
    Plan(kind, job);

    // Check.
    if (!step->Check(job) || !CheckPlan(playlistPath, job, kind)) {
        return outcome;
    }

    // Prepare.
    if (!PrepareTarget(job)) {
        return outcome;
    }
    CJobReporter reporter(*m_pMainWnd);
    CPlanExecutor executor(job, step->Destination(), reporter);
    // Before anything changes, the folder lists what the job may leave in it, also when killed.
    if (const int error = executor.WriteJournal(); error != 0) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kManifestNotWritten, Shown(job.target + CManifest::kFileName),
            platform::ErrorText(error)));
        return outcome;
    }

    // Carry out.
    m_pMainWnd->AppendMessage(MessageCatalogue::kDone);
    m_pMainWnd->AppendMessage(step->WorkMessage());
    m_pMainWnd->MarkProgressBase();
    // Watching before the first copy, so that the flush reports every write error of the job.
    platform::FileSystemFlush flush(job.target);
    executor.CheckpointWith(flush);
    const CPlanExecutor::Stop stop = CarryOut(job, executor, reporter, outcome);
    const int playlistError = job.playlist.empty() || stop != CPlanExecutor::Stop::kNone ? 0 : executor.WritePlaylist();

    // Flush.
    if (!step->Flush(job, executor, flush)) {
        return outcome;
    }
    if (stop != CPlanExecutor::Stop::kNone) {
        step->ShowStop(stop, executor, reporter, outcome);
        return outcome;
    }
    if (playlistError != 0) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kPlaylistNotWritten, Shown(job.target + job.playlist),
            platform::ErrorText(playlistError)));
        return outcome;
    }
    if (!step->Make(job, executor, reporter, outcome)) {
        return outcome;
    }

    // Report.
    reader.reset();
    Report(job, *step, reporter, outcome);
    return outcome;
}

// What the reader found: the count, and what it could not take.
void CZobrelApp::ShowWhatWasRead(const CJobSettings& settings, const CPlaylistReader& reader)
{
    m_pMainWnd->AppendText(Format(MessageCatalogue::kFoundSongs, static_cast<int>(reader.GetSongs().size())));
    if (const std::optional<std::string> unreadable = CJobSettings::UnreadableText()) {
        m_pMainWnd->AppendText(*unreadable);
    }
    if (reader.IsCapped()) {
        constexpr int kMost = static_cast<int>(CPlaylistReader::kMostSongs);
        m_pMainWnd->AppendText(Format(MessageCatalogue::kTooManySongs, kMost, kMost));
    }
    ShowLeftOut(settings, reader.GetLeftOut());
}

// The songs looked for and judged; false when the job ended here, with its message shown.
bool CZobrelApp::Find(const CJobSettings& settings, const CJobKind& kind, const CPlaylistReader& reader,
    const std::string& playlistPath, JobPlan& job)
{
    m_pMainWnd->AppendMessage(MessageCatalogue::kCheckingPresence);
    job.songs = FindSongs(reader.GetSongs(), playlistPath, settings);
    if (!SortByContent(settings, kind, job.songs, job.converter) || !AcceptMissing(settings, job.songs)) {
        return false;
    }
    // Without a song to copy (the library's drive not mounted, say) the output folder is not
    // touched: erasing a stick for nothing loses what it holds.
    if (job.songs.present.empty()) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kNoSongThere);
        return false;
    }
    return MeasureLoudness(kind, job, false);
}

// The songs' loudness measured where the job needs it before the copies (or a dry run shows it).
// False when an interruption stopped it, with the message shown.
bool CZobrelApp::MeasureLoudness(const CJobKind& kind, JobPlan& job, bool preview)
{
    if (job.converter == nullptr) {
        return true;
    }
    CJobReporter reporter(*m_pMainWnd);
    if (!LoudnessSurvey::Survey(kind.loudness, preview, *job.converter, job.songs, reporter)) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kMeasuringStopped);
        return false;
    }
    return true;
}

// The root or the home folder as the output folder is refused at once: looking through it would
// read the whole disk.
bool CZobrelApp::WithinReach(const std::string& target, const std::string& playlistPath)
{
    if (platform::Exists(target)
        && COutputPlanner().RefusalToErase(target, playlistPath, {}) == COutputPlanner::Refusal::kTooWide) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetTooWide, Shown(target)));
        return false;
    }
    return true;
}

bool CZobrelApp::PlanJob(const std::string& playlistPath, JobPlan& job, std::optional<DiscPreview>* discs)
{
    const CJobSettings settings;
    const CJobKind kind = CJobKind::Of(settings, !m_setFolder.empty());
    SplitPlaylistPath(playlistPath);
    if (!PlayerKnown(settings)) {
        return false;
    }
    const std::unique_ptr<CPlaylistReader> reader = ReadSongs(playlistPath, settings);
    if (!reader) {
        return false;
    }
    job.songs = FindSongs(reader->GetSongs(), playlistPath, settings);
    const std::vector<std::string>& leftOut = reader->GetLeftOut();
    job.songs.leftOut.insert(job.songs.leftOut.begin(), leftOut.begin(), leftOut.end());
    if (!SortByContent(settings, kind, job.songs, job.converter) || !MeasureLoudness(kind, job, true)) {
        return false;
    }
    const std::unique_ptr<CJobStep> step
        = CJobStep::Open(settings, kind, TargetDirectoryOf(settings), m_szFname, *m_pMainWnd, *m_pQuestions);
    if (!step) {
        return false;
    }
    job.target = step->Workplace();
    Plan(kind, job);
    if (!step->Check(job)) {
        return false;
    }
    if (discs != nullptr) {
        *discs = step->Preview(job);
    }
    job.target = step->PlannedPlace();
    return true;
}

// Says how many songs are missing and, unless they are to be ignored, lists them and goes on only
// on the user's OK (a question that ended without an answer, closed from outside, stops).
bool CZobrelApp::AcceptMissing(const CJobSettings& settings, const FoundSongs& songs)
{
    const int missingCount = static_cast<int>(songs.missing.size());
    m_pMainWnd->AppendText(Format(MessageCatalogue::kMissingCount, missingCount));
    ShowLeftOut(settings, songs.leftOut);
    if (settings.m_bIgnoreMissing && missingCount > 0) {
        m_pMainWnd->NoteMissing(songs.missing);
    }
    if (!settings.m_bIgnoreMissing && missingCount > 0
        && m_pQuestions->AskMissingFiles(songs.missing) != DialogResult::kOk) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kStoppedMissing);
        return false;
    }
    return true;
}

// What becomes of the output folder and of each song, decided from the folder as it stands.
void CZobrelApp::Plan(const CJobKind& kind, JobPlan& job)
{
    const platform::NamePolicy policy = kind.output.player.Names(platform::NamePolicy::ForFolder(job.target));
    COutputPlanner::Decide(kind.output, m_szFname, CFolderSnapshot::Take(job.target), policy, job);
}

// Whether the plan may go ahead: erasing or removing nothing the job reads, with room enough, and
// erasing only on the user's word where it asks. False when the job ended here, with its message
// shown.
bool CZobrelApp::CheckPlan(const std::string& playlistPath, const JobPlan& job, const CJobKind& kind)
{
    const std::string& target = job.target;
    // Only erasing and removing can take what the job reads; an update that keeps everything cannot.
    const bool removes = job.erases || !job.copies->removals.empty() || !job.earlierPlaylists.empty();
    if (removes && platform::Exists(target)) {
        switch (COutputPlanner().RefusalToErase(target, playlistPath, job.songs.present, job.songs.files)) {
        case COutputPlanner::Refusal::kTooWide:
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetTooWide, Shown(target)));
            return false;
        case COutputPlanner::Refusal::kHoldsSongs:
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetHoldsSongs, Shown(target)));
            return false;
        case COutputPlanner::Refusal::kNone:
            break;
        }
    }
    if (!WithinPlayerLimits(job, kind.output.player)) {
        return false;
    }
    // A stick too small for the playlist ends the job before anything is erased, not halfway.
    if (!job.room.Enough()) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kNoRoom, Shown(target), TextFormat::Size(job.room.needed),
            TextFormat::Size(job.room.free)));
        return false;
    }
    if (job.asks && m_pQuestions->AskYesNo(EraseQuestion(job)) != DialogResult::kYes) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kStoppedTargetExists);
        return false;
    }
    return true;
}

// A player profile that is not there, or whose line does not read, ends the job before it starts:
// copies made for another player than the user chose would not play.
bool CZobrelApp::PlayerKnown(const CJobSettings& settings)
{
    std::string why;
    if (settings.Player(&why)) {
        return true;
    }
    m_pMainWnd->FailWithText(Format(MessageCatalogue::kPlayerUnknown, Shown(settings.m_strPlayer), why));
    return false;
}

// Whether the copies keep the player's limits of files and folders in all and of depth; false,
// with the numbers shown, when they do not.
bool CZobrelApp::WithinPlayerLimits(const JobPlan& job, const PlayerProfile& player)
{
    const int files = static_cast<int>(job.copies->songs.size()) + (job.playlist.empty() ? 0 : 1);
    if (player.filesInAll > 0 && files > player.filesInAll) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kPlayerFiles, player.filesInAll, files));
        return false;
    }
    std::unordered_set<std::string> folders;
    for (const PlannedSong& song : job.copies->songs) {
        folders.insert(song.folder);
    }
    const int folderCount = static_cast<int>(folders.size() - folders.count(""));
    if (player.foldersInAll > 0 && folderCount + 1 > player.foldersInAll) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kPlayerFolders, player.foldersInAll, folderCount + 1));
        return false;
    }
    const int depth = platform::LevelsBelowMount(job.target) + (folderCount > 0 ? 1 : 0);
    if (player.depth > 0 && depth > player.depth) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kPlayerDepth, player.depth, depth, Shown(job.target)));
        return false;
    }
    return true;
}

// The erase question, with what the folder holds that Zobrel did not make: the first few names
// and how many files and folders in all.
std::string CZobrelApp::EraseQuestion(const JobPlan& job) const
{
    std::string question = Format(MessageCatalogue::kEraseQuestion, Shown(job.target));
    if (!job.foreign.Any()) {
        return question;
    }
    std::string names;
    for (const std::string& name : job.foreign.firstNames) {
        names += (names.empty() ? "" : ", ") + Shown(name);
    }
    const size_t named = job.foreign.firstNames.size();
    if (job.foreign.files + job.foreign.folders > named) {
        names += ", ...";
    }
    return question + '\n'
        + Format(MessageCatalogue::kForeignEntries, names, static_cast<int>(job.foreign.files),
            static_cast<int>(job.foreign.folders));
}

// Erases an existing output folder when the plan says so and creates it afresh. False when the job
// ended here, with its message shown.
bool CZobrelApp::PrepareTarget(const JobPlan& job)
{
    const std::string& target = job.target;
    if (job.erases) {
        const platform::ClearReport report = ClearDirectory(target);
        if (!report.Complete()) {
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetNotErased, Shown(report.firstLeft),
                report.firstReason, static_cast<int>(report.leftCount), Shown(target)));
            return false;
        }
    }
    if (const int error = platform::MakeFolderIfMissing(target); error != 0) {
        m_pMainWnd->FailWithText(
            Format(MessageCatalogue::kTargetNotCreated, Shown(target), platform::ErrorText(error)));
        return false;
    }
    return true;
}

// Every song in its turn, with the progress counted in bytes as the disk takes them; then the
// copier's last writing and what the executor does after the copies.
CPlanExecutor::Stop CZobrelApp::CarryOut(
    const JobPlan& job, CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome)
{
    CopyProgress progress {
        0, static_cast<int>(job.copies->songs.size()), 0, job.copies->BytesToWrite(job.songs, executor.MakesCopies())};
    platform::FileCopier copier; // after the progress, which it reports to until it goes
    copier.OnBytesWritten([this, &progress](unsigned long long bytes) {
        progress.bytesOnDisk += bytes;
        m_pMainWnd->NoteProgress(progress);
    });
    copier.OnBytesTaken([this, &progress](unsigned long long bytes) {
        progress.bytesTaken += bytes;
        m_pMainWnd->NoteProgress(progress);
    });
    copier.OnLateFailure([&job, &outcome, &executor, &reporter](size_t index, int error) {
        --outcome.copied;
        ++outcome.failed;
        executor.ForgetCopy(index);
        reporter.SongFailed(job.songs.present[job.copies->songs[index].song], platform::ErrorText(error));
    });
    copier.OnCopyNamed([&executor](size_t index, const platform::SourceFile& copy) { executor.NoteCopy(index, copy); });
    const CPlanExecutor::Stop stop = executor.CarryOut(copier, progress, outcome);
    // Earlier copies go only once the copies that replace them are named.
    copier.Settle();
    copier.OnBytesWritten({});
    copier.OnBytesTaken({});
    copier.OnLateFailure({});
    copier.OnCopyNamed({});
    executor.Finish(outcome);
    return stop;
}

// The report of a job that ran to its end: failures, names the device refused, earlier copies kept
// for missing songs, songs whose level could not be set, then what the job made.
void CZobrelApp::Report(const JobPlan& job, const CJobStep& step, const CJobReporter& reporter, JobOutcome& outcome)
{
    if (step.LineOpen()) {
        m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
    }
    if (outcome.failed > 0) {
        m_pMainWnd->AppendText(reporter.FailuresText(outcome));
    }
    outcome.renamed = reporter.Renamed();
    if (outcome.renamed > 0) {
        m_pMainWnd->AppendText(reporter.RenamedText());
    }
    if (outcome.keptMissing > 0) {
        m_pMainWnd->AppendText(Format(MessageCatalogue::kKeptMissing, outcome.keptMissing));
    }
    // A device whose driver tells no sizes could not be checked for room before the copying.
    if (!job.room.known) {
        m_pMainWnd->AppendMessage(MessageCatalogue::kRoomUnknown);
    }
    if (const std::string loudness = reporter.LoudnessText(job.songs); !loudness.empty()) {
        m_pMainWnd->AppendText(loudness);
    }
    m_pMainWnd->AppendMessage(MessageCatalogue::kFinished);
    m_pMainWnd->AppendText('\n' + step.OutcomeText(outcome, job.updates));
    m_pMainWnd->FinishJob();
    outcome.end = JobOutcome::End::kFinished;
}

std::string CZobrelApp::GetTargetDirectory()
{
    return TargetDirectoryOf(CJobSettings());
}

std::string CZobrelApp::TargetDirectoryOf(const CJobSettings& settings) const
{
    std::string target = m_setFolder.empty() ? settings.m_strTargetDir : m_setFolder;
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
    // The folder's manifest goes last: until everything it lists is gone, a job killed meanwhile
    // leaves the next one the record that all that is left is its own.
    return platform::DirectoryClearer::Clear(folder, CManifest::kFileName);
}

std::string CZobrelApp::Shown(const std::string& name) const
{
    return m_pMainWnd->Shown(name);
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
std::unique_ptr<CPlaylistReader> CZobrelApp::ReadSongs(const std::string& playlistPath, const CJobSettings& settings)
{
    std::unique_ptr<CPlaylistReader> reader = PlaylistFormats::ReaderFor(m_szExt);
    if (!reader) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kUnknownExtension);
        return nullptr;
    }
    try {
        // Songs to convert are told apart by their content once they are found.
        reader->ReadPlaylist(playlistPath, settings.Mp3Only() && !settings.TakesAnyAudio());
    } catch (const platform::FileError& error) {
        reader.reset();
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kPlaylistUnreadable, Shown(playlistPath), error.Reason()));
        return nullptr;
    }
    if (reader->IsStream()) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kStreamManifest, Shown(playlistPath)));
        return nullptr;
    }
    if (reader->GetSongs().empty()) {
        // A playlist of songs that the filter all left out says so, and which they were.
        if (const std::vector<std::string>& leftOut = reader->GetLeftOut(); !leftOut.empty()) {
            m_pMainWnd->NoteLeftOut(leftOut);
            m_pMainWnd->FailWithText(Load(MessageCatalogue::kNoSongs) + '\n'
                + Format(MessageCatalogue::kLeftOut, static_cast<int>(leftOut.size())));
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
        // Songs are named as the file system resolves their paths: "Playlists/../Music" is "Music".
        if (!locator.Locate(song, path, file)) {
            found.missing.push_back(platform::ResolvedPath(song));
            found.missingPaths.push_back(found.missing.back());
            continue;
        }
        found.present.push_back(platform::ResolvedPath(path));
        found.files.push_back(file);
    }
    // Shown as the search read the playlist's names, once it has seen them all.
    for (std::string& missing : found.missing) {
        missing = locator.Readable(missing);
    }
    return found;
}

// With conversion on, every song is judged by its content, whatever its name: audio in another
// format becomes an MP3 copy, MP3 audio is copied as it is under a name ending in ".mp3", and a
// file that holds no audio follows the mp3 filter (left out, or copied as it is). A file that
// cannot be read is left to be copied as it is: the copy fails in its turn, with its reason, as it
// does without conversion. The audio module is loaded only then. False when it cannot be loaded,
// with the message shown.
bool CZobrelApp::SortByContent(
    const CJobSettings& settings, const CJobKind& kind, FoundSongs& songs, const media::SongConverter*& converter)
{
    converter = nullptr;
    // A player that reads only some tags gets MP3 songs with their tags rewritten, by the same
    // module, their audio copied as it is.
    const bool retags = kind.retags;
    // Where the job tags or evens out loudness, MP3 songs are copied with new tags or a new level.
    // (An Audio CD's songs are all decoded: their level is set on their samples.)
    const bool levels = kind.loudness != LoudnessMode::kOff && kind.makes != CJobKind::Makes::kAudioCd;
    const bool converts = kind.converts;
    if ((!settings.TakesAnyAudio() && !retags && !levels) || songs.present.empty()) {
        return true;
    }
    std::string why;
    converter = media::ConverterModule::Get(why);
    if (converter == nullptr) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kCannotConvert, why));
        return false;
    }
    FoundSongs sorted;
    sorted.missing = std::move(songs.missing);
    sorted.missingPaths = std::move(songs.missingPaths);
    sorted.leftOut = std::move(songs.leftOut);

    sorted.conversions.reserve(songs.present.size());
    sorted.namedAsMp3.reserve(songs.present.size());
    sorted.mp3.reserve(songs.present.size());
    sorted.readErrors.reserve(songs.present.size());
    for (size_t index = 0; index < songs.present.size(); ++index) {
        std::string& song = songs.present[index];
        const media::SongContent content = converter->Probe(song);
        if (content.content == media::Content::kNotAudio && settings.Mp3Only()) {
            sorted.leftOut.push_back(std::move(song));
            continue;
        }
        std::optional<double> conversion;
        if ((content.content == media::Content::kOtherAudio && converts)
            || (content.content == media::Content::kMp3 && (retags || levels))) {
            conversion = content.seconds;
        }
        sorted.namedAsMp3.push_back(content.content == media::Content::kMp3 && !HasMp3Ending(song));
        sorted.mp3.push_back(content.content == media::Content::kMp3);
        sorted.readErrors.push_back(content.content == media::Content::kUnreadable ? content.error : 0);
        sorted.present.push_back(std::move(song));
        sorted.files.push_back(songs.files[index]);
        sorted.conversions.push_back(conversion);
        if (kind.makes == CJobKind::Makes::kAudioCd) {
            sorted.facts.push_back({content.seconds, content.title, content.artist});
        }
    }
    sorted.everyDecoded = kind.makes == CJobKind::Makes::kAudioCd;
    songs = std::move(sorted);
    return true;
}

// Names what the mp3 filter left out, and says why: the name, or with conversion on, the content.
void CZobrelApp::ShowLeftOut(const CJobSettings& settings, const std::vector<std::string>& leftOut)
{
    if (leftOut.empty()) {
        return;
    }
    const int message = settings.TakesAnyAudio() ? MessageCatalogue::kLeftOutNoAudio : MessageCatalogue::kLeftOut;
    m_pMainWnd->AppendText(MessageCatalogue::Format(message, static_cast<int>(leftOut.size())) + '\n');
    m_pMainWnd->NoteLeftOut(leftOut);
}
