#include "ZobrelApp.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <thread>
#include <unordered_set>

#include "DiscStep.h"
#include "JobQuestions.h"
#include "JobReporter.h"
#include "JobSettings.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"
#include "media/ConverterModule.h"
#include "media/SongConverter.h"
#include "output/CopyProgress.h"
#include "output/FolderDestination.h"
#include "output/FolderSnapshot.h"
#include "output/LoudnessPlan.h"
#include "output/LoudnessSurvey.h"
#include "output/OutputPlanner.h"
#include "output/PlanExecutor.h"
#include "platform/CopyVerifier.h"
#include "platform/FileCopier.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemFlush.h"
#include "platform/FolderLock.h"
#include "platform/Interruption.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "playlist/PathMap.h"
#include "playlist/PlaylistEntry.h"
#include "playlist/PlaylistFormats.h"
#include "playlist/SongLocator.h"

namespace {

using MessageCatalogue::Load;

using MessageCatalogue::Format;

// The line that ends a finished job's report: how many songs were copied (converted and kept among
// them, where there are such) and where they went.
std::string OutcomeText(const JobOutcome& outcome, bool updated, const std::string& target)
{
    const int copied = outcome.copied;
    if (updated && outcome.converted > 0) {
        return Format(MessageCatalogue::kConvertedAndUpdated, copied, target, outcome.converted, outcome.kept);
    }
    if (updated) {
        return Format(MessageCatalogue::kUpdated, copied, target, outcome.kept);
    }
    if (outcome.converted > 0) {
        return Format(MessageCatalogue::kConverted, copied, target, outcome.converted);
    }
    return Format(MessageCatalogue::kCopiedTo, copied, target);
}

// True when the name ends in ".mp3", in any letter case.
bool HasMp3Ending(const std::string& path)
{
    return path.size() >= 4 && path[path.size() - 4] == '.' && (path[path.size() - 3] | 0x20) == 'm'
        && (path[path.size() - 2] | 0x20) == 'p' && path[path.size() - 1] == '3';
}

// A stored value that names no mode leaves the loudness as it is, as does an Audio CD (a CD has no
// tags, and its songs keep the level they were mastered at).
LoudnessMode LoudnessOf(const CJobSettings& settings)
{
    switch (settings.m_bAudioCd ? 0 : settings.m_nLoudness) {
    case 1:
        return LoudnessMode::kTags;
    case 2:
        return LoudnessMode::kEven;
    default:
        return LoudnessMode::kOff;
    }
}

OutputSettings OutputSettingsOf(const CJobSettings& settings)
{
    OutputSettings output;
    output.renumberMethod = settings.m_nRenumberMethod;
    output.split = settings.m_bSplitIntoSubdirs;
    output.subdirCount = settings.m_nSubdirCount;
    output.mp3Bitrate = settings.m_nMp3Bitrate;
    output.update = settings.m_bUpdateTarget;
    output.clean = settings.m_bCleanTargetDir;
    output.writePlaylist = settings.m_bWritePlaylist;
    output.player = settings.Player().value_or(PlayerProfile {});
    // An Audio CD's tracks are its songs in playlist order: no folders, no playlist, nothing kept.
    if (settings.m_bAudioCd) {
        output.split = false;
        output.update = false;
        output.writePlaylist = false;
    }
    return output;
}

// The catalogue entry that says why the loop ended early.
int StopMessage(CPlanExecutor::Stop stop)
{
    switch (stop) {
    case CPlanExecutor::Stop::kDiskFull:
        return MessageCatalogue::kDiskFull;
    case CPlanExecutor::Stop::kInterrupted:
        return MessageCatalogue::kInterrupted;
    case CPlanExecutor::Stop::kDeviceFailed:
        return MessageCatalogue::kDeviceFailed;
    case CPlanExecutor::Stop::kNone:
        break;
    }
    return 0;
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
    if (!Find(settings, *reader, playlistPath, job)) {
        return outcome;
    }

    // Plan: where the job writes (its output folder, or for a disc image a scratch folder beside
    // the image), held until the copies are on the disk, so that a second job cannot erase them.
    m_pMainWnd->AppendMessage(MessageCatalogue::kCreatingDirectories);
    job.target = TargetDirectoryOf(settings);
    bool failed = false;
    const std::unique_ptr<CDiscStep> disc
        = CDiscStep::Open(settings, job.target, m_szFname, *m_pMainWnd, *m_pQuestions, failed);
    if (failed) {
        return outcome;
    }
    if (disc) {
        job.target = disc->Scratch();
    }
    if (!WithinReach(job.target, playlistPath)) {
        return outcome;
    }
    const platform::FolderLock lock(job.target);
    if (!lock.Held()) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetBusy, Shown(job.target)));
        return outcome;
    }
    if (disc && !disc->Prepare()) {
        return outcome;
    }
    Plan(settings, job);

    // Check.
    if ((disc && !disc->Check(job)) || !CheckPlan(playlistPath, job, settings)) {
        return outcome;
    }

    // Prepare.
    if (!PrepareTarget(job)) {
        return outcome;
    }
    CJobReporter reporter(*m_pMainWnd);
    CFolderDestination folder;
    CPlanExecutor executor(job, disc ? disc->Destination() : folder, reporter);
    // Before anything changes, the folder lists what the job may leave in it, also when killed.
    if (const int error = executor.WriteJournal(); error != 0) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kManifestNotWritten, Shown(job.target + CManifest::kFileName),
            platform::ErrorText(error)));
        return outcome;
    }

    // Carry out.
    m_pMainWnd->AppendMessage(MessageCatalogue::kDone);
    m_pMainWnd->AppendMessage(disc ? disc->WorkMessage() : MessageCatalogue::kCopying);
    m_pMainWnd->MarkProgressBase();
    // Watching before the first copy, so that the flush reports every write error of the job.
    platform::FileSystemFlush flush(job.target);
    executor.CheckpointWith(flush);
    const CPlanExecutor::Stop stop = CarryOut(job, executor, reporter, outcome);
    const int playlistError = job.playlist.empty() || stop != CPlanExecutor::Stop::kNone ? 0 : executor.WritePlaylist();

    // Flush.
    int manifestError = 0;
    if (!disc && !Flush(job, executor, flush, manifestError)) {
        return outcome;
    }
    const std::string place = Shown(disc ? disc->Image() : job.target);
    if (stop != CPlanExecutor::Stop::kNone) {
        ShowStop(stop, executor, reporter, outcome, place, disc != nullptr);
        return outcome;
    }
    if (manifestError != 0) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kManifestNotWritten, Shown(job.target + CManifest::kFileName),
            platform::ErrorText(manifestError)));
        return outcome;
    }
    if (playlistError != 0) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kPlaylistNotWritten, Shown(job.target + job.playlist),
            platform::ErrorText(playlistError)));
        return outcome;
    }
    if (settings.m_bVerifyCopies && !disc && !VerifyCopies(job, executor, reporter, outcome)) {
        return outcome;
    }
    if (disc && !disc->Make(job, executor)) {
        return outcome;
    }

    // Report.
    reader.reset();
    // The disc step ended its own lines.
    Report(job, reporter, outcome, disc ? disc->Place() : place, !disc);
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
bool CZobrelApp::Find(
    const CJobSettings& settings, const CPlaylistReader& reader, const std::string& playlistPath, JobPlan& job)
{
    m_pMainWnd->AppendMessage(MessageCatalogue::kCheckingPresence);
    job.songs = FindSongs(reader.GetSongs(), playlistPath, settings);
    if (!SortByContent(settings, job.songs, job.converter) || !AcceptMissing(settings, job.songs)) {
        return false;
    }
    // Without a song to copy (the library's drive not mounted, say) the output folder is not
    // touched: erasing a stick for nothing loses what it holds.
    if (job.songs.present.empty()) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kNoSongThere);
        return false;
    }
    return MeasureLoudness(settings, job, false);
}

// Where the job tags loudness (or a dry run shows it), every song whose copy is an MP3 it makes is
// measured first, on every core, and its copy's gain decided: the album's gain depends on them all.
// False when an interruption stopped it.
bool CZobrelApp::MeasureLoudness(const CJobSettings& settings, JobPlan& job, bool preview)
{
    const LoudnessMode mode = LoudnessOf(settings);
    if (mode == LoudnessMode::kOff || job.converter == nullptr) {
        return true;
    }
    FoundSongs& found = job.songs;
    // Evened out, each song's gain is its own: the job measures it in its turn, alongside the
    // conversions. Only the dry run, which shows every gain, measures them all first.
    if (mode == LoudnessMode::kEven && !preview) {
        LoudnessPlan::InTheirTurn(found);
        return true;
    }
    std::vector<size_t> songs;
    for (size_t index = 0; index < found.present.size(); ++index) {
        if (found.Converts(index) && found.ReadError(index) == 0) {
            songs.push_back(index);
        }
    }
    m_pMainWnd->AppendText(Format(MessageCatalogue::kMeasuring, static_cast<int>(songs.size())));
    m_pMainWnd->MarkProgressBase();
    std::vector<std::optional<media::Loudness>> measured(found.present.size());
    if (!MeasureSongs(job, songs, LoudnessPlan::MeasuresTruePeaks(mode), measured)) {
        return false;
    }
    LoudnessPlan::Decide(mode, measured, found);
    // Evened out, the true peak matters only where a copy comes near the ceiling.
    if (const std::vector<size_t> near = LoudnessPlan::NearTheCeiling(measured, found); !near.empty()) {
        if (!MeasureSongs(job, near, true, measured)) {
            return false;
        }
        LoudnessPlan::Decide(mode, measured, found);
    }
    m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
    return true;
}

// The songs (indexes of the present ones) measured on every core into measured, the progress told
// as songs measured of all. False when an interruption stopped it, with the message shown.
bool CZobrelApp::MeasureSongs(const JobPlan& job, const std::vector<size_t>& songs, bool truePeak,
    std::vector<std::optional<media::Loudness>>& measured)
{
    std::vector<std::string> paths;
    for (const size_t index : songs) {
        paths.push_back(job.songs.present[index]);
    }
    CopyProgress progress;
    progress.songsTotal = static_cast<int>(paths.size());
    const auto results = LoudnessSurvey::Measure(
        *job.converter, paths, truePeak, std::thread::hardware_concurrency(), [&](size_t done) {
            m_pMainWnd->ShowProgress(std::to_string(done) + " / " + std::to_string(paths.size()));
            progress.songsDone = static_cast<int>(done);
            m_pMainWnd->NoteProgress(progress);
        });
    if (!results) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kMeasuringStopped);
        return false;
    }
    for (size_t i = 0; i < songs.size(); ++i) {
        measured[songs[i]] = (*results)[i];
    }
    return true;
}

// The songs whose level the job could not set as it sets the others', each named.
void CZobrelApp::ShowLoudness(const JobPlan& job, const CJobReporter& reporter)
{
    // Songs evened out in their turn were told of as they were copied; the others, when they were
    // measured before the copies.
    const std::unordered_set<std::string> setQuieter(reporter.SetQuieter().begin(), reporter.SetQuieter().end());
    const std::unordered_set<std::string> notMeasured(reporter.NotMeasured().begin(), reporter.NotMeasured().end());
    std::vector<std::string> unmeasured;
    std::vector<std::string> lowered;
    for (size_t index = 0; index < job.songs.loudness.size(); ++index) {
        const SongLoudness& song = job.songs.loudness[index];
        const std::string& path = job.songs.present[index];
        if ((!song.inTurn && !song.method.empty() && !song.measured) || notMeasured.contains(path)) {
            unmeasured.push_back(path);
        }
        if (song.lowered || setQuieter.contains(path)) {
            lowered.push_back(path);
        }
    }
    for (const auto& [message, songs] : {std::pair {MessageCatalogue::kNotMeasured, &unmeasured},
             std::pair {MessageCatalogue::kLoweredGain, &lowered}}) {
        if (songs->empty()) {
            continue;
        }
        std::string text = Format(message, static_cast<int>(songs->size()));
        for (const std::string& song : *songs) {
            text += "    " + Shown(song) + '\n';
        }
        m_pMainWnd->AppendText(text);
    }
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

// Why the job ended before every song had its turn, after the failures so far; for a disc image
// (place: its name), that it was not written.
void CZobrelApp::ShowStop(CPlanExecutor::Stop stop, const CPlanExecutor& executor, const CJobReporter& reporter,
    const JobOutcome& outcome, const std::string& place, bool image)
{
    if (image) {
        const int error = stop == CPlanExecutor::Stop::kDiskFull ? ENOSPC : executor.DeviceError();
        m_pMainWnd->FailWithText(FailuresText(reporter, outcome)
            + (stop == CPlanExecutor::Stop::kInterrupted
                    ? Format(MessageCatalogue::kImageStopped, place)
                    : Format(MessageCatalogue::kImageNotWritten, place, platform::ErrorText(error))));
        return;
    }
    std::string text = stop == CPlanExecutor::Stop::kDeviceFailed
        ? Format(MessageCatalogue::kDeviceFailed, place, platform::ErrorText(executor.DeviceError()), outcome.copied)
        : MessageCatalogue::Format(StopMessage(stop), outcome.copied, place);
    if (outcome.removedFirst > 0) {
        text = Format(MessageCatalogue::kRemovedFirst, outcome.removedFirst) + text;
        for (const std::string& song : executor.GoneSongs()) {
            m_pMainWnd->NoteCopyFailure(song, Load(MessageCatalogue::kGoneFromTheDevice));
        }
    }
    m_pMainWnd->FailWithText(FailuresText(reporter, outcome) + text);
}

bool CZobrelApp::PlanJob(const std::string& playlistPath, JobPlan& job, std::optional<DiscPreview>* discs)
{
    const CJobSettings settings;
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
    if (!SortByContent(settings, job.songs, job.converter) || !MeasureLoudness(settings, job, true)) {
        return false;
    }
    job.target = TargetDirectoryOf(settings);
    bool failed = false;
    const std::unique_ptr<CDiscStep> disc
        = CDiscStep::Open(settings, job.target, m_szFname, *m_pMainWnd, *m_pQuestions, failed);
    if (failed) {
        return false;
    }
    job.target = disc ? disc->Scratch() : job.target;
    Plan(settings, job);
    if (disc) {
        if (!disc->Check(job)) {
            return false;
        }
        if (discs != nullptr) {
            *discs = disc->Preview(job);
        }
        job.target = disc->Image() + platform::kNativeSeparator;
    }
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
void CZobrelApp::Plan(const CJobSettings& settings, JobPlan& job)
{
    const OutputSettings output = OutputSettingsOf(settings);
    const platform::NamePolicy policy = output.player.Names(platform::NamePolicy::ForFolder(job.target));
    COutputPlanner::Decide(output, m_szFname, CFolderSnapshot::Take(job.target), policy, job);
}

// Whether the plan may go ahead: erasing or removing nothing the job reads, with room enough, and
// erasing only on the user's word where it asks. False when the job ended here, with its message
// shown.
bool CZobrelApp::CheckPlan(const std::string& playlistPath, const JobPlan& job, const CJobSettings& settings)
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
    if (!WithinPlayerLimits(job, settings.Player().value_or(PlayerProfile {}))) {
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

// "done", and "N songs were copied" after a stop, mean on the disk, also for a USB stick that is
// pulled out right after; then the manifest records what the disk holds, or after a failed flush,
// that the copies made are not to be kept. False when the job ended here, with its message shown;
// manifestError: why the manifest could not be written, for the job to say after a stop's message.
bool CZobrelApp::Flush(
    const JobPlan& job, const CPlanExecutor& executor, platform::FileSystemFlush& flush, int& manifestError)
{
    const std::string& target = job.target;
    // A write error that a checkpoint's flush reported is reported to no later flush.
    int flushError = flush.Flush();
    flushError = flushError != 0 ? flushError : executor.CheckpointFlushError();
    const std::string manifest = executor.ManifestText(flushError == 0);
    manifestError = job.updates && manifest == job.earlierText
        ? 0
        : platform::ReplaceFileDurably(target + CManifest::kFileName, manifest);
    if (flushError != 0) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kNotFlushed, Shown(target), platform::ErrorText(flushError),
            Shown(executor.FirstCopy().empty() ? target : executor.FirstCopy())));
        return false;
    }
    return true;
}

// Reads every copy made by this job back from the disk, after the flush, and compares it with its
// song; a copy that differs, or that cannot be read back, is a failed copy, named with its song;
// any such copy ends the job with the count and the first of them.
bool CZobrelApp::VerifyCopies(
    const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome)
{
    const std::string& target = job.target;
    m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
    m_pMainWnd->AppendMessage(MessageCatalogue::kVerifying);
    m_pMainWnd->MarkProgressBase();
    platform::CopyVerifier verifier;
    int verified = 0;
    int differing = 0;
    std::string firstDiffering;
    for (size_t index = 0; index < job.copies->songs.size(); ++index) {
        const std::string& copy = executor.Destination(index);
        const PlannedSong& planned = job.copies->songs[index];
        // Kept copies were read back by the job that made them; an MP3 has no song to compare with.
        if (copy.empty() || planned.action != PlannedSong::Action::kCopy) {
            continue;
        }
        const std::string& song = job.songs.present[planned.song];
        m_pMainWnd->ShowProgress(std::to_string(++verified));
        m_pMainWnd->Repaint();
        const int error = verifier.Verify(song, copy);
        if (error == EINTR && platform::Interruption::Requested()) {
            m_pMainWnd->FailWithText(FailuresText(reporter, outcome)
                + Format(MessageCatalogue::kInterrupted, outcome.copied, Shown(target)));
            return false;
        }
        if (error != 0) {
            --outcome.copied;
            ++outcome.failed;
            firstDiffering = differing++ == 0 ? copy : firstDiffering;
            reporter.SongFailed(song, platform::ErrorText(error));
        }
    }
    if (differing > 0) {
        m_pMainWnd->FailWithText(
            Format(MessageCatalogue::kCopiesDiffer, differing, Shown(target), Shown(firstDiffering)));
        return false;
    }
    return true;
}

// How many songs could not be copied, with the first and why; the window lists them all.
std::string CZobrelApp::FailuresText(const CJobReporter& reporter, const JobOutcome& outcome) const
{
    if (outcome.failed == 0) {
        return {};
    }
    return Format(MessageCatalogue::kCopiesFailed, outcome.failed, Shown(reporter.FirstFailedSong()),
        reporter.FirstFailureReason());
}

// The report of a job that ran to its end: failures, names the device refused, earlier copies kept
// for missing songs, then the outcome. lineOpen: the last line of the status waits for its "done".
void CZobrelApp::Report(
    const JobPlan& job, const CJobReporter& reporter, JobOutcome& outcome, const std::string& place, bool lineOpen)
{
    if (lineOpen) {
        m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
    }
    if (outcome.failed > 0) {
        m_pMainWnd->AppendText(FailuresText(reporter, outcome));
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
    ShowLoudness(job, reporter);
    m_pMainWnd->AppendMessage(MessageCatalogue::kFinished);
    m_pMainWnd->AppendText('\n' + OutcomeText(outcome, job.updates, place));
    m_pMainWnd->FinishJob();
    outcome.end = JobOutcome::End::kFinished;
}

std::string CZobrelApp::GetTargetDirectory()
{
    return TargetDirectoryOf(CJobSettings());
}

std::string CZobrelApp::TargetDirectoryOf(const CJobSettings& settings) const
{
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
bool CZobrelApp::SortByContent(const CJobSettings& settings, FoundSongs& songs, const media::SongConverter*& converter)
{
    converter = nullptr;
    // A player that reads only some tags gets MP3 songs with their tags rewritten, by the same
    // module, their audio copied as it is.
    const std::optional<PlayerProfile> player = settings.Player();
    const bool retags = player && player->tags != PlayerProfile::Tags::kAsTheyCome;
    // Where the job tags or evens out loudness, MP3 songs are copied with new tags or a new level.
    const bool levels = LoudnessOf(settings) != LoudnessMode::kOff;
    const bool converts = settings.m_bConvertToMp3 && !settings.m_bAudioCd;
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
        if (settings.m_bAudioCd) {
            sorted.facts.push_back({content.seconds, content.title, content.artist});
        }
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
    const int message = settings.TakesAnyAudio() ? MessageCatalogue::kLeftOutNoAudio : MessageCatalogue::kLeftOut;
    m_pMainWnd->AppendText(MessageCatalogue::Format(message, static_cast<int>(leftOut.size())) + '\n');
    m_pMainWnd->NoteLeftOut(leftOut);
}
