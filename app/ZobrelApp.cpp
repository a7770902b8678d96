#include "ZobrelApp.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_set>

#include "JobQuestions.h"
#include "JobReporter.h"
#include "JobSettings.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"
#include "disc/DiscBurner.h"
#include "disc/DiscImage.h"
#include "disc/DiscSize.h"
#include "media/ConverterModule.h"
#include "media/SongConverter.h"
#include "output/FolderSnapshot.h"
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
    output.player = PlayerProfile::Named(
        settings.m_strPlayer.empty() ? "any" : settings.m_strPlayer, settings.m_strPlayerProfiles)
                        .value_or(PlayerProfile {});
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

    std::unique_ptr<CPlaylistReader> reader = ReadSongs(playlistPath, settings);
    if (!reader) {
        return outcome;
    }
    m_pMainWnd->AppendText(Format(MessageCatalogue::kFoundSongs, static_cast<int>(reader->GetSongs().size())));
    if (const std::optional<std::string> unreadable = CJobSettings::UnreadableText()) {
        m_pMainWnd->AppendText(*unreadable);
    }
    if (reader->IsCapped()) {
        constexpr int kMost = static_cast<int>(CPlaylistReader::kMostSongs);
        m_pMainWnd->AppendText(Format(MessageCatalogue::kTooManySongs, kMost, kMost));
    }
    ShowLeftOut(settings, reader->GetLeftOut());
    m_pMainWnd->AppendMessage(MessageCatalogue::kCheckingPresence);

    JobPlan job;
    job.songs = FindSongs(reader->GetSongs(), playlistPath, settings);
    if (!SortByContent(settings, job.songs, job.converter) || !AcceptMissing(settings, job.songs)) {
        return outcome;
    }
    // Without a song to copy (the library's drive not mounted, say) the output folder is not
    // touched: erasing a stick for nothing loses what it holds.
    if (job.songs.present.empty()) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kNoSongThere);
        return outcome;
    }

    m_pMainWnd->AppendMessage(MessageCatalogue::kCreatingDirectories);
    job.target = TargetDirectoryOf(settings);
    // A disc image ("Road.iso" for the folder "Road") is made from the copies in a hidden folder
    // beside it, which goes once the image stands.
    std::string image;
    std::optional<unsigned long long> disc;
    if (!settings.m_strDisc.empty() && !(disc = DiscSize::Parse(settings.m_strDisc))) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kDiscSizeUnknown, Shown(settings.m_strDisc)));
        return outcome;
    }
    // Burning on this machine without a drive is refused before anything is written.
    if (settings.m_bBurn && settings.m_strBurnDrive.empty() && CDiscBurner::Drives().empty()) {
        m_pMainWnd->FailWithMessage(MessageCatalogue::kNoDriveToBurn);
        return outcome;
    }
    if (settings.m_bWriteImage || disc || settings.m_bBurn) {
        image = job.target.substr(0, job.target.size() - 1) + ".iso";
        const size_t name = image.rfind(platform::kNativeSeparator) + 1;
        job.target = image.substr(0, name) + ".zobrel-image-" + image.substr(name) + platform::kNativeSeparator;
    }
    const std::string& target = job.target;
    // The root or the home folder as the output folder is refused at once: looking through it would
    // read the whole disk.
    if (platform::Exists(target)
        && COutputPlanner().RefusalToErase(target, playlistPath, {}) == COutputPlanner::Refusal::kTooWide) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetTooWide, Shown(target)));
        return outcome;
    }
    // Held until the copies are on the disk, so that a second job cannot erase them meanwhile.
    const platform::FolderLock lock(target);
    if (!lock.Held()) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kTargetBusy, Shown(target)));
        return outcome;
    }
    Plan(settings, job);
    if (!image.empty()) {
        job.room.needed += job.room.needed; // the copies, and the image beside them
    }
    if (disc && !FitsOnDiscs(job, *disc)) {
        return outcome;
    }
    if (!CheckPlan(playlistPath, job, settings) || !PrepareTarget(job)) {
        return outcome;
    }
    // The folder of an image's copies goes however the job ends: the image stands alone.
    struct StagingRemover
    {
        CZobrelApp& app;
        std::string folder;
        ~StagingRemover()
        {
            if (!folder.empty()) {
                app.ClearDirectory(folder);
                platform::RemoveDirectory(folder);
            }
        }
    };
    const StagingRemover removeStaging {*this, image.empty() ? std::string() : target};
    CJobReporter reporter(*m_pMainWnd);
    CPlanExecutor executor(job, reporter);
    // Before anything changes, the folder lists what the job may leave in it, also when killed.
    if (const int error = executor.WriteJournal(); error != 0) {
        m_pMainWnd->FailWithText(Format(
            MessageCatalogue::kManifestNotWritten, Shown(target + CManifest::kFileName), platform::ErrorText(error)));
        return outcome;
    }
    m_pMainWnd->AppendMessage(MessageCatalogue::kDone);
    m_pMainWnd->AppendMessage(MessageCatalogue::kCopying);
    m_pMainWnd->MarkProgressBase();

    // Watching before the first copy, so that the flush reports every write error of the job.
    platform::FileSystemFlush flush(target);
    const CPlanExecutor::Stop stop = CarryOut(job, executor, reporter, outcome);
    const int playlistError = job.playlist.empty() || stop != CPlanExecutor::Stop::kNone ? 0 : executor.WritePlaylist();
    int manifestError = 0;
    if (!Flush(job, executor, flush, manifestError)) {
        return outcome;
    }
    if (stop != CPlanExecutor::Stop::kNone) {
        const int copied = outcome.copied;
        const std::string device = Shown(target);
        std::string text = stop == CPlanExecutor::Stop::kDeviceFailed
            ? Format(MessageCatalogue::kDeviceFailed, device, platform::ErrorText(executor.DeviceError()), copied)
            : MessageCatalogue::Format(StopMessage(stop), copied, device);
        if (outcome.removedFirst > 0) {
            text = Format(MessageCatalogue::kRemovedFirst, outcome.removedFirst) + text;
            for (const std::string& song : executor.GoneSongs()) {
                m_pMainWnd->NoteCopyFailure(song, Load(MessageCatalogue::kGoneFromTheDevice));
            }
        }
        m_pMainWnd->FailWithText(FailuresText(reporter, outcome) + text);
        return outcome;
    }
    if (manifestError != 0) {
        m_pMainWnd->FailWithText(Format(MessageCatalogue::kManifestNotWritten, Shown(target + CManifest::kFileName),
            platform::ErrorText(manifestError)));
        return outcome;
    }
    if (playlistError != 0) {
        m_pMainWnd->FailWithText(Format(
            MessageCatalogue::kPlaylistNotWritten, Shown(target + job.playlist), platform::ErrorText(playlistError)));
        return outcome;
    }
    if (settings.m_bVerifyCopies && !VerifyCopies(job, executor, reporter, outcome)) {
        return outcome;
    }
    if (!image.empty()) {
        std::vector<std::string> images;
        const bool written = WriteImages(job, image, disc, settings.Player().value_or(PlayerProfile {}), images);
        if (!written || (settings.m_bBurn && !BurnImages(images, settings.m_strBurnDrive))) {
            return outcome;
        }
        job.target = image;
    }
    reader.reset();
    Report(job, reporter, outcome);
    return outcome;
}

// A song larger than a disc can go on none: the job ends before anything is written.
bool CZobrelApp::FitsOnDiscs(const JobPlan& job, unsigned long long disc)
{
    for (const PlannedSong& planned : job.copies->songs) {
        if (const unsigned long long bytes = job.copies->MostBytes(planned, job.songs); bytes > disc) {
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kSongLargerThanDisc,
                Shown(job.songs.present[planned.song]), TextFormat::Size(bytes), TextFormat::Size(disc)));
            return false;
        }
    }
    return true;
}

namespace {

// An image of the planned copies [first, last), in that order, with the playlist for players
// after them where there is one; false with the reason when a file cannot be added.
bool Compose(CDiscImage& disc, const JobPlan& job, size_t first, size_t last, bool withPlaylist, std::string& reason)
{
    for (size_t i = first; i < last; ++i) {
        const std::string& name = job.copies->songs[i].name;
        if (disc.Add(name, job.target + name, reason) != 0) {
            return false;
        }
    }
    return !withPlaylist || disc.Add(job.playlist, job.target + job.playlist, reason) == 0;
}

} // namespace

// The images of the copies, in playlist order on each disc; split over discs of the given size,
// each taking as many songs in turn as fit by the size the image library computes ("Road (1 of
// 3).iso", ...); the playlist for players goes only into an image without a disc size. Their
// exact sizes are compared with the room beside them before any is written.
bool CZobrelApp::WriteImages(const JobPlan& job, const std::string& image, std::optional<unsigned long long> disc,
    const PlayerProfile& player, std::vector<std::string>& images)
{
    std::string volume = m_szFname.substr(0, 32);
    std::transform(volume.begin(), volume.end(), volume.begin(),
        [](char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c); });
    const int isoLevel = player.letters == PlayerProfile::Letters::kOld ? 1 : 2;
    const size_t count = job.copies->songs.size();
    std::string reason;
    // Where each disc begins, and the size of its image.
    std::vector<size_t> starts {0};
    std::vector<unsigned long long> sizes;
    for (size_t end = 1; end <= count; ++end) {
        CDiscImage candidate(volume, isoLevel);
        const bool withPlaylist = !disc && !job.playlist.empty();
        const unsigned long long size
            = Compose(candidate, job, starts.back(), end, withPlaylist, reason) ? candidate.Size(reason) : 0;
        if (size == 0) {
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kImageNotWritten, Shown(image), reason));
            return false;
        }
        if (disc && size > *disc) {
            if (end - 1 == starts.back()) {
                // Alone on its disc, with the image's own records, the song is still too large.
                m_pMainWnd->FailWithText(Format(MessageCatalogue::kSongLargerThanDisc,
                    Shown(job.songs.present[job.copies->songs[end - 1].song]), TextFormat::Size(size),
                    TextFormat::Size(*disc)));
                return false;
            }
            starts.push_back(end - 1); // the song that did not fit begins the next disc
            --end;
            continue;
        }
        if (sizes.size() < starts.size()) {
            sizes.push_back(size);
        } else {
            sizes.back() = size;
        }
    }
    const size_t discs = starts.size();
    unsigned long long total = 0;
    for (const unsigned long long size : sizes) {
        total += size;
    }
    if (const std::optional<platform::FreeSpace> free = platform::FreeSpaceFor(platform::ContainingFolder(image));
        free && free->bytes < total) {
        m_pMainWnd->FailWithText(Format(
            MessageCatalogue::kImageNoRoom, Shown(image), TextFormat::Size(total), TextFormat::Size(free->bytes)));
        return false;
    }
    const std::string stem = image.substr(0, image.size() - 4);
    for (size_t d = 0; d < discs; ++d) {
        const std::string path
            = discs == 1 ? image : stem + " (" + std::to_string(d + 1) + " of " + std::to_string(discs) + ").iso";
        CDiscImage writing(discs == 1 ? volume : volume.substr(0, 27) + " " + std::to_string(d + 1), isoLevel);
        const size_t last = d + 1 < discs ? starts[d + 1] : count;
        if (!Compose(writing, job, starts[d], last, !disc && !job.playlist.empty(), reason)
            || writing.Write(path, reason) != 0) {
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kImageNotWritten, Shown(path), reason));
            return false;
        }
        images.push_back(path);
    }
    return true;
}

// Each image burned in its turn onto the drive chosen (else the first that libburn finds), read
// back and compared; before every disc of a split but the first, the user puts in a blank one.
bool CZobrelApp::BurnImages(const std::vector<std::string>& images, std::string drive)
{
    if (drive.empty()) {
        const std::vector<std::string> drives = CDiscBurner::Drives();
        if (drives.empty()) {
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kNoDrive, Shown(images.front())));
            return false;
        }
        drive = drives.front();
    }
    for (size_t i = 0; i < images.size(); ++i) {
        if (i > 0
            && m_pQuestions->AskYesNo(Format(MessageCatalogue::kNextDisc, Shown(images[i]), Shown(drive)))
                != DialogResult::kYes) {
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kStoppedBeforeBurning, Shown(images[i])));
            return false;
        }
        m_pMainWnd->AppendText(Format(MessageCatalogue::kBurning, Shown(images[i])));
        std::string reason;
        const auto progress
            = [this](double share) { m_pMainWnd->ShowProgress(std::to_string(static_cast<int>(share * 100)) + "%"); };
        if (CDiscBurner::Burn(
                drive, images[i], progress, [] { return platform::Interruption::Requested(); }, reason)
            != 0) {
            m_pMainWnd->FailWithText(Format(MessageCatalogue::kNotBurned, Shown(images[i]), reason));
            return false;
        }
        m_pMainWnd->AppendMessage(MessageCatalogue::kDone);
    }
    return true;
}

bool CZobrelApp::PlanJob(const std::string& playlistPath, JobPlan& job)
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
    if (!SortByContent(settings, job.songs, job.converter)) {
        return false;
    }
    job.target = TargetDirectoryOf(settings);
    Plan(settings, job);
    return true;
}

// Says how many songs are missing and, unless they are to be ignored, lists them and goes on only
// on the user's OK (a question that ended without an answer, closed from outside, stops).
bool CZobrelApp::AcceptMissing(const CJobSettings& settings, const FoundSongs& songs)
{
    const int missingCount = static_cast<int>(songs.missing.size());
    m_pMainWnd->AppendText(Format(MessageCatalogue::kMissingCount, missingCount));
    ShowLeftOut(settings, songs.leftOut);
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
        switch (COutputPlanner().RefusalToErase(target, playlistPath, job.songs.present)) {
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
    CopyProgress progress {0, static_cast<int>(job.copies->songs.size()), 0, job.copies->BytesToWrite(job.songs)};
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
    const CPlanExecutor::Stop stop = executor.CarryOut(copier, progress, outcome);
    // Earlier copies go only once the copies that replace them are named.
    copier.Settle();
    copier.OnBytesWritten({});
    copier.OnBytesTaken({});
    copier.OnLateFailure({});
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
    const int flushError = flush.Flush();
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
// for missing songs, then the outcome.
void CZobrelApp::Report(const JobPlan& job, const CJobReporter& reporter, JobOutcome& outcome)
{
    m_pMainWnd->ShowProgressMessage(MessageCatalogue::kDone);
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
    m_pMainWnd->AppendMessage(MessageCatalogue::kFinished);
    m_pMainWnd->AppendText('\n' + OutcomeText(outcome, job.updates, Shown(job.target)));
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
        reader->ReadPlaylist(playlistPath, settings.Mp3Only() && !settings.m_bConvertToMp3);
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
        if (!locator.Locate(song, path, file)) {
            found.missing.push_back(song);
            found.missingPaths.push_back(song);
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
    if ((!settings.m_bConvertToMp3 && !retags) || songs.present.empty()) {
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
        if ((content.content == media::Content::kOtherAudio && settings.m_bConvertToMp3)
            || (content.content == media::Content::kMp3 && retags)) {
            conversion = content.seconds;
        }
        sorted.namedAsMp3.push_back(content.content == media::Content::kMp3 && !HasMp3Ending(song));
        sorted.mp3.push_back(content.content == media::Content::kMp3);
        sorted.readErrors.push_back(content.content == media::Content::kUnreadable ? content.error : 0);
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
    m_pMainWnd->AppendText(MessageCatalogue::Format(message, static_cast<int>(leftOut.size())) + '\n');
    m_pMainWnd->NoteLeftOut(leftOut);
}
