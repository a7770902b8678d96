#include "HeadlessFrontEnd.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "HeadlessOptions.h"
#include "HeadlessWindow.h"
#include "OptionTable.h"
#include "PrintableText.h"
#include "TerminalQuestions.h"
#include "app/DiscBurning.h"
#include "app/Instructions.h"
#include "app/JobKind.h"
#include "app/JobSettings.h"
#include "app/MessageCatalogue.h"
#include "app/SetJob.h"
#include "app/TextFormat.h"
#include "app/ZobrelApp.h"
#include "disc/AudioCdLayout.h"
#include "disc/DiscBurner.h"
#include "disc/DiscJob.h"
#include "disc/DiscSize.h"
#include "media/ConverterModule.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "platform/ProfileStore.h"
#include "player/StickRepair.h"

#ifndef ZOBREL_VERSION
// Used when the build passes no version, so that the version option still has something to print.
#define ZOBREL_VERSION "unknown"
#endif

namespace HeadlessFrontEnd {

namespace {

// The mappings of --map options as the setting stores them: one a line.
std::string PathMapText(const std::vector<std::string>& mappings)
{
    // A given but empty list yields an empty text. Pinned or saved, that replaces the stored
    // mappings with none, which is different from an option that was not given.
    std::string text;
    for (const std::string& mapping : mappings) {
        // The line break goes before a mapping, and only once the text holds something, so the
        // text neither starts nor ends with an empty line: "A=/x" and "B=/y" become "A=/x", a line
        // break, "B=/y".
        text.append(text.empty() ? "" : "\n").append(mapping);
    }
    return text;
}

// The settings of this run: the options pinned over the stored values until the run ends, so
// that the job sees them and no settings record can store them.
class RunSettings
{
public:
    // Only options that were given are pinned; for the others the stored value stays in force. A
    // new option needs a line here and one in SaveSettings, with the same setting behind both, or
    // it works for the run but is lost on saving, or the reverse.
    explicit RunSettings(const HeadlessOptions& options)
    {
        using platform::ProfileStore;
        // The test is for presence, not for content: an empty folder is pinned too and hides a
        // stored one, which sends the copies back to a folder beside the playlist.
        if (options.targetDir) {
            ProfileStore::Pin("target directory", *options.targetDir);
        }
        PinFlag("ignore missing files", options.ignoreMissing);
        PinFlag("clean target dir", options.cleanTargetDir);
        PinFlag("split into subdirs", options.splitIntoSubdirs);
        PinFlag("ignore non mp3", options.ignoreNonMp3);
        PinFlag("verify copies", options.verifyCopies);
        PinFlag("update target", options.updateTarget);
        PinFlag("write playlist", options.writePlaylist);
        PinFlag("convert to mp3", options.convertToMp3);
        PinFlag("write image", options.writeImage);
        PinFlag("audio cd", options.audioCd);
        if (options.gap) {
            ProfileStore::Pin("gap", *options.gap);
        }
        if (options.disc) {
            ProfileStore::Pin("disc", *options.disc);
        }
        PinFlag("burn", options.burn);
        if (options.burnDrive) {
            ProfileStore::Pin("burn drive", *options.burnDrive);
        }
        if (options.mp3Bitrate) {
            ProfileStore::Pin("mp3 bitrate", *options.mp3Bitrate);
        }
        if (options.loudness) {
            ProfileStore::Pin("loudness", *options.loudness);
        }
        if (options.player) {
            ProfileStore::Pin("player", *options.player);
        }
        if (options.renumberMethod) {
            ProfileStore::Pin("renumber method", *options.renumberMethod);
        }
        if (options.subdirCount) {
            ProfileStore::Pin("number of subdirs", *options.subdirCount);
        }
        if (options.pathMap) {
            ProfileStore::Pin("path map", PathMapText(*options.pathMap));
        }
    }
    // This also drops the output folder that Run pins anew for each playlist, since that pin is
    // made while this object lives.
    ~RunSettings() { platform::ProfileStore::ClearPins(); }
    // The destructor acts on shared state, so a copy that ended first would clear the pins while
    // the original still needed them.
    RunSettings(const RunSettings&) = delete;
    RunSettings& operator=(const RunSettings&) = delete;

private:
    static void PinFlag(const std::string& name, const std::optional<bool>& value)
    {
        // An option given as false is pinned as 0 and so overrides a stored 1; only a flag that
        // was not given leaves the stored value alone.
        if (value) {
            platform::ProfileStore::Pin(name, *value ? 1 : 0);
        }
    }
};

// Stores the given options as the new settings through one settings record; false when they
// could not be stored.
bool SaveSettings(const HeadlessOptions& options)
{
    // The record starts with the values already in force, and each line below falls back to the
    // record's own value, so storing one option leaves the other settings as they were. Run calls
    // this before it pins anything.
    CJobSettings settings;
    settings.m_strTargetDir = options.targetDir.value_or(settings.m_strTargetDir);
    settings.m_nRenumberMethod = options.renumberMethod.value_or(settings.m_nRenumberMethod);
    settings.m_bSplitIntoSubdirs = options.splitIntoSubdirs.value_or(settings.m_bSplitIntoSubdirs);
    settings.m_nSubdirCount = options.subdirCount.value_or(settings.m_nSubdirCount);
    settings.m_bCleanTargetDir = options.cleanTargetDir.value_or(settings.m_bCleanTargetDir);
    settings.m_bIgnoreMissing = options.ignoreMissing.value_or(settings.m_bIgnoreMissing);
    settings.m_bIgnoreNonMp3 = options.ignoreNonMp3.value_or(settings.m_bIgnoreNonMp3);
    settings.m_bVerifyCopies = options.verifyCopies.value_or(settings.m_bVerifyCopies);
    settings.m_bUpdateTarget = options.updateTarget.value_or(settings.m_bUpdateTarget);
    settings.m_bWritePlaylist = options.writePlaylist.value_or(settings.m_bWritePlaylist);
    settings.m_bConvertToMp3 = options.convertToMp3.value_or(settings.m_bConvertToMp3);
    settings.m_nMp3Bitrate = options.mp3Bitrate.value_or(settings.m_nMp3Bitrate);
    settings.m_nLoudness = options.loudness.value_or(settings.m_nLoudness);
    settings.m_strPlayer = options.player.value_or(settings.m_strPlayer);
    settings.m_bWriteImage = options.writeImage.value_or(settings.m_bWriteImage);
    settings.m_bAudioCd = options.audioCd.value_or(settings.m_bAudioCd);
    settings.m_nGap = options.gap.value_or(settings.m_nGap);
    settings.m_strDisc = options.disc.value_or(settings.m_strDisc);
    settings.m_bBurn = options.burn.value_or(settings.m_bBurn);
    settings.m_strBurnDrive = options.burnDrive.value_or(settings.m_strBurnDrive);
    if (options.pathMap) {
        settings.m_strPathMap = PathMapText(*options.pathMap);
    }
    return settings.Save();
}

// An MP3 that gets new tags or a new level is still a copy of its song.
const char* ActionName(PlannedSong::Action action, bool mp3)
{
    // The planner's convert action covers every copy that is made anew rather than byte for byte,
    // so the song's own format decides the word. Actions without a case of their own are printed
    // as a plain copy.
    switch (action) {
    case PlannedSong::Action::kKeep:
        return "keep";
    case PlannedSong::Action::kRename:
        return "rename";
    case PlannedSong::Action::kConvert:
        return mp3 ? "copy" : "convert";
    default:
        return "copy";
    }
}

// A song's loudness and the gain its copy gets: "-23.41 LUFS, gain +5.41 dB".
std::string LoudnessText(const SongLoudness& song)
{
    // Without a measurement the numbers in the record mean nothing, so they are not printed.
    if (!song.measured) {
        return "loudness not measured, level kept";
    }
    char text[96];
    // The plus flag shows the sign of a raised level as well as of a lowered one. The size limit
    // makes snprintf cut an overlong text instead of writing past the array.
    std::snprintf(text, sizeof text, "%.2f LUFS, gain %+.2f dB%s", song.lufs, song.gainDb,
        song.lowered ? " (lowered for the true peak)" : "");
    return text;
}

// With a disc image: which songs go on which disc and what each image takes, exactly where the
// image library could count it from the songs (a disc of songs still to be made is a running sum).
void PrintDiscs(const DiscPreview& preview, const Streams& streams)
{
    // The count is taken once because each line names it: "disc 1 of 3".
    const size_t count = preview.discs.size();
    for (size_t d = 0; d < count; ++d) {
        const DiscPart& disc = preview.discs[d];
        // A disc is a half-open range of the preview's files: with first 12 and last 30 it holds
        // 18 songs, files 12 to 29. The line below names the file at first, so a disc needs at
        // least one song.
        const size_t songs = disc.last - disc.first;
        streams.err << "disc " << d + 1 << " of " << count << ": " << songs << (songs == 1 ? " song" : " songs")
                    << " from " << PrintableText::Escaped(preview.files[disc.first].name) << ", "
                    << (disc.exact ? "" : "about ") << DiscSize::Text(disc.bytes) << '\n';
    }
}

// A length on an Audio CD as players show it: "3:02".
std::string TrackLength(unsigned long long samples)
{
    // Half a second of samples is added before the division to round to the nearest second. For
    // 182.6 seconds, 8052660 samples plus 22050 make 8074710, and divided by 44100 that is 183.
    const unsigned long long seconds = (samples + 22050) / 44100;
    // Seconds below ten get a leading zero: 183 is 3 minutes and 3 seconds, printed as "3:03".
    // Minutes are not turned into hours, so a full disc shows as "79:30".
    return std::to_string(seconds / 60) + (seconds % 60 < 10 ? ":0" : ":") + std::to_string(seconds % 60);
}

// With an Audio CD: each disc's tracks and their length in all, as the songs' files tell their
// lengths; each planned song's line then names its disc's sheet, its track and its length.
void PrintAudioCds(
    const JobPlan& job, const std::vector<AudioCdLayout::Disc>& discs, const std::string& sheet, const Streams& streams)
{
    size_t song = 0;
    for (size_t d = 0; d < discs.size(); ++d) {
        const AudioCdLayout::Disc& disc = discs[d];
        streams.err << "disc " << d + 1 << " of " << discs.size() << ": " << disc.tracks.size()
                    << (disc.tracks.size() == 1 ? " track, " : " tracks, ")
                    << TrackLength(disc.sectors * AudioCdLayout::kSamplesPerSector) << '\n';
        for (size_t t = 0; t < disc.tracks.size(); ++t, ++song) {
            const PlannedSong& planned = job.copies->songs[song];
            streams.out << "decode\t" << PrintableText::Escaped(job.songs.present[planned.song]) << '\t'
                        << PrintableText::Escaped(CDiscJob::NameOf(sheet, d, discs.size())) << "\ttrack "
                        << (t < 9 ? "0" : "") << t + 1 << ", " << TrackLength(disc.tracks[t].samples);
            if (!job.songs.loudness.empty() && !job.songs.loudness[planned.song].method.empty()) {
                streams.out << '\t' << LoudnessText(job.songs.loudness[planned.song]);
            }
            streams.out << '\n';
        }
    }
}

// What a folder's copies (also those in an image) are, as the settings make them.
void AddCopyTraits(const CJobKind& kind, std::vector<std::string>& traits)
{
    const OutputSettings& output = kind.output;
    if (output.split) {
        traits.push_back(std::to_string(output.subdirCount) + " subfolders");
    }
    static constexpr const char* kNumbers[]
        = {"names as they are", "a number prefix added", "numbers replaced", "a new number prefix"};
    if (output.renumberMethod >= 0 && output.renumberMethod < 4) {
        traits.emplace_back(kNumbers[output.renumberMethod]);
    }
    if (kind.converts) {
        traits.emplace_back("other audio converted to MP3");
    }
    if (kind.loudness != LoudnessMode::kOff) {
        traits.emplace_back(kind.loudness == LoudnessMode::kTags ? "ReplayGain tags" : "loudness evened out");
    }
    if (!output.player.IsAny()) {
        traits.push_back("for the player " + output.player.name);
    }
    if (output.writePlaylist) {
        traits.emplace_back("a playlist");
    }
    if (output.update) {
        traits.emplace_back("updated in place");
    }
}

// What the job makes, and where (place: its folder, image or sheet; empty before a playlist
// names it), then the stored settings that take no part, each as a line.
std::string JobLines(const CJobKind& kind, const std::string& place)
{
    static constexpr const char* kMakes[] = {"a folder", "a disc image", "an Audio CD"};
    std::vector<std::string> traits;
    if (kind.makes == CJobKind::Makes::kAudioCd) {
        traits.emplace_back("a track a song in playlist order");
        traits.emplace_back(kind.gaps ? "2 seconds of silence between tracks" : "no gap between tracks");
        if (!kind.disc.empty()) {
            traits.push_back("discs of " + kind.disc + " minutes");
        }
        traits.emplace_back("CD-TEXT");
        if (kind.loudness == LoudnessMode::kEven) {
            traits.emplace_back("loudness evened out");
        }
    } else {
        AddCopyTraits(kind, traits);
        if (!kind.disc.empty()) {
            std::string disc = kind.disc;
            std::transform(disc.begin(), disc.end(), disc.begin(), [](unsigned char c) { return std::toupper(c); });
            const bool named = disc == "CD" || disc == "DVD" || disc == "BD";
            traits.push_back(named ? "split over " + disc + " discs" : "split over discs of " + disc);
        }
    }
    if (kind.burns) {
        traits.emplace_back("burned");
    }
    const char* makes = kMakes[static_cast<int>(kind.makes)];
    std::string lines = "makes: ";
    lines += makes;
    if (!place.empty()) {
        lines += ' ';
        lines += PrintableText::Escaped(place);
    }
    for (size_t i = 0; i < traits.size(); ++i) {
        lines += (i == 0 ? ": " : ", ") + traits[i];
    }
    lines += '\n';
    if (!kind.unused.empty()) {
        std::string names;
        for (const std::string& name : kind.unused) {
            names += (names.empty() ? "" : ", ") + name;
        }
        lines += "unused: " + names + " (the job makes " + makes + ")\n";
    }
    return lines;
}

// The plan, one line a song: what becomes of it, its file and its copy; then the earlier copies
// that an update removes. Facts about the whole job go to the error stream.
int DryRun(CZobrelApp& app, CHeadlessWindow& window, const std::string& playlist, const Streams& streams)
{
    JobPlan job;
    std::optional<DiscPreview> discs;
    const bool jobPlanned = app.PlanJob(playlist, job, &discs);
    if (const std::optional<std::string> unreadable = CJobSettings::UnreadableText()) {
        streams.err << "zobrel: " << PrintableText::Escaped(*unreadable) << '\n';
    }
    if (!jobPlanned) {
        streams.out << window.StatusText() << '\n';
        return kStoppedEarly;
    }
    const std::string place = job.target.substr(0, job.target.size() - 1);
    streams.err << JobLines(CJobKind::Of(CJobSettings()), discs ? place : job.target);
    for (const std::string& path : job.songs.leftOut) {
        streams.err << "left out: " << PrintableText::Escaped(path) << '\n';
    }
    for (const std::string& path : job.songs.missing) {
        streams.err << "missing: " << PrintableText::Escaped(path) << '\n';
    }
    if (job.erases) {
        streams.err << "erase: " << PrintableText::Escaped(job.target)
                    << (job.asks ? " (after asking: it holds what Zobrel did not make)" : "") << '\n';
    }
    if (job.room.known) {
        streams.err << "size: " << TextFormat::Size(job.room.needed) << " to copy, " << TextFormat::Size(job.room.free)
                    << " free" << (job.room.Enough() ? "" : " (not enough)") << '\n';
    } else {
        streams.err << "size: not checked (the device does not say how much room it has)\n";
    }
    if (discs && !discs->audio.empty()) {
        PrintAudioCds(job, discs->audio, place, streams);
        return kAllCopied;
    }
    for (const PlannedSong& planned : job.copies->songs) {
        streams.out << ActionName(planned.action, job.songs.IsMp3(planned.song)) << '\t'
                    << PrintableText::Escaped(job.songs.present[planned.song]) << '\t'
                    << PrintableText::Escaped(job.target + planned.name);
        if (!job.songs.loudness.empty() && !job.songs.loudness[planned.song].method.empty()) {
            streams.out << '\t' << LoudnessText(job.songs.loudness[planned.song]);
        }
        streams.out << '\n';
    }
    for (const PlannedRemoval& removal : job.copies->removals) {
        const CManifest::Copy& copy = job.copies->earlier->copies[removal.earlier];
        streams.out << "remove\t" << PrintableText::Escaped(copy.song) << '\t'
                    << PrintableText::Escaped(job.target + removal.places.front()) << '\n';
    }
    for (const size_t earlier : job.copies->keptMissing) {
        const CManifest::Copy& copy = job.copies->earlier->copies[earlier];
        streams.out << "keep-missing\t" << PrintableText::Escaped(copy.song) << '\t'
                    << PrintableText::Escaped(job.target + copy.name) << '\n';
    }
    if (discs) {
        PrintDiscs(*discs, streams);
    }
    return kAllCopied;
}

// One playlist's job, or its dry run; setFolder: a set member's folder, else empty.
int RunOne(const std::string& playlist, const HeadlessOptions& options, const Streams& streams,
    const std::string& setFolder = {})
{
    CHeadlessWindow window(streams.err, streams.errTerminalWidth);
    CTerminalQuestions questions(
        streams.in, streams.err, streams.inIsTerminal, options.yes, [&window] { window.EndProgress(); });
    CZobrelApp app(window, questions);
    app.AsSetMember(setFolder);
    if (options.dryRun) {
        return DryRun(app, window, playlist, streams);
    }
    platform::Interruption::Clear();
    platform::Interruption::CatchSignals();
    const JobOutcome outcome = app.ProcessPlaylist(playlist);
    platform::Interruption::ReleaseSignals();
    window.EndProgress();
    streams.out << (streams.outShowsErr ? window.UnshownStatus() : window.StatusText()) << '\n';
    if (outcome.end != JobOutcome::End::kFinished) {
        return kStoppedEarly;
    }
    return outcome.failed > 0 ? kSomeFailed : kAllCopied;
}

// The worse of two exit statuses: a job that stopped early is worse than one with failed copies.
int Worse(int a, int b)
{
    // The numbers cannot be compared directly, since stopping early is status 1 and failed copies
    // are 3. Ranked, 3 and then 1 gives 1. Any other status ranks lowest, and on a tie the first
    // one stays.
    const auto rank = [](int status) { return status == kStoppedEarly ? 2 : (status == kSomeFailed ? 1 : 0); };
    return rank(b) > rank(a) ? b : a;
}

// A set of playlists on one device, synced as one job: every member planned, the preview shown
// (the dry run prints only that), the set's room and the player's limits checked, a question where
// anything goes, then each member's folder updated by its own job.
int RunSet(CSetJob::Request request, const HeadlessOptions& options, const Streams& streams)
{
    CHeadlessWindow window(streams.err, streams.errTerminalWidth);
    CTerminalQuestions questions(
        streams.in, streams.err, streams.inIsTerminal, options.yes, [&window] { window.EndProgress(); });
    const std::string device = request.device;
    CSetJob set(std::move(request));
    std::string why;
    switch (set.Open(why)) {
    case CSetJob::Opened::kOpened:
        break;
    case CSetJob::Opened::kUsageError:
        streams.err << "zobrel: " << PrintableText::Escaped(why) << "\nTry 'zobrel --headless --help'.\n";
        return kUsageError;
    case CSetJob::Opened::kUnreadable:
        streams.err << "zobrel: " << PrintableText::Escaped(why) << '\n';
        return kStoppedEarly;
    }
    platform::Interruption::Clear();
    platform::Interruption::CatchSignals();
    set.Plan(window, questions);
    platform::Interruption::ReleaseSignals();
    window.EndProgress();
    const std::string preview = set.PreviewText(window);
    const std::string refusal = set.Refusal(window);
    if (options.dryRun) {
        streams.err << JobLines(CJobKind::Of(CJobSettings(), true), device);
        streams.out << preview;
        streams.err << (refusal.empty() ? "" : refusal + '\n');
        return refusal.empty() ? kAllCopied : kStoppedEarly;
    }
    streams.err << preview;
    if (!refusal.empty()) {
        streams.out << refusal << '\n';
        return kStoppedEarly;
    }
    if (set.Preview().AsksFirst()
        && questions.AskYesNo(MessageCatalogue::Load(MessageCatalogue::kSetRemoveQuestion)) != DialogResult::kYes) {
        streams.out << MessageCatalogue::Load(MessageCatalogue::kSetStopped) << '\n';
        return kStoppedEarly;
    }
    platform::MakeFolderIfMissing(device);
    std::string notRemoved;
    if (!set.Begin(why, notRemoved, window)) {
        streams.out << why << '\n';
        return kStoppedEarly;
    }
    streams.err << notRemoved;
    int worst = notRemoved.empty() && !set.Preview().LeavesAnyUnsynced() ? kAllCopied : kSomeFailed;
    const std::vector<PlaylistSet::Member> members = set.ToSync();
    for (size_t i = 0; i < members.size(); ++i) {
        streams.err << "Playlist " << i + 1 << " of " << members.size() << ": "
                    << PrintableText::Escaped(members[i].playlist) << '\n';
        worst = Worse(worst, RunOne(members[i].playlist, options, streams, set.FolderOf(members[i])));
        if (platform::Interruption::Requested()) {
            return Worse(worst, kStoppedEarly); // Ctrl+C stops the members that wait too
        }
    }
    return worst;
}

// Discs made earlier, each burned in its turn onto the drive given (else the first found), a blank
// disc asked for before each but the first. A disc that cannot be burned (a sheet's line, an Audio
// CD for a file) is refused before any is burned.
int BurnDiscs(const std::vector<std::string>& discs, const HeadlessOptions& options, const Streams& streams)
{
    CHeadlessWindow window(streams.err, streams.errTerminalWidth);
    CTerminalQuestions questions(
        streams.in, streams.err, streams.inIsTerminal, options.yes, [&window] { window.EndProgress(); });
    std::string drive = CJobSettings().m_strBurnDrive;
    if (drive.empty()) {
        const std::vector<std::string> drives = CDiscBurner::Drives();
        if (drives.empty()) {
            streams.out << MessageCatalogue::Format(MessageCatalogue::kNoDrive, discs.front()) << '\n';
            return kStoppedEarly;
        }
        drive = drives.front();
    }
    for (const std::string& disc : discs) {
        if (std::string why; DiscBurning::Question(disc, drive, why).empty()) {
            streams.out << why << '\n';
            return kStoppedEarly;
        }
    }
    platform::Interruption::Clear();
    platform::Interruption::CatchSignals();
    int status = kAllCopied;
    for (size_t i = 0; i < discs.size() && status == kAllCopied; ++i) {
        if (i > 0
            && questions.AskYesNo(MessageCatalogue::Format(MessageCatalogue::kNextDisc, discs[i], drive))
                != DialogResult::kYes) {
            window.FailWithText(MessageCatalogue::Format(MessageCatalogue::kStoppedBeforeBurning, discs[i]));
            status = kStoppedEarly;
            break;
        }
        status = DiscBurning::Burn(discs[i], drive, window) ? kAllCopied : kStoppedEarly;
    }
    platform::Interruption::ReleaseSignals();
    window.EndProgress();
    streams.out << (streams.outShowsErr ? window.UnshownStatus() : window.StatusText()) << '\n';
    return status;
}

// Where each playlist's copies go: with the folder beside each playlist, nothing to pin. A fixed
// output folder given several playlists holds a folder for each, named after its playlist as the
// folder beside it would be, so that no job erases another's copies; two playlists of the same
// name would share one, which is a usage error.
bool TargetsFor(const std::vector<std::string>& playlists, const std::string& fixed, std::vector<std::string>& targets,
    std::string& error)
{
    // There is one entry for each playlist at the same index. An empty entry tells Run to leave
    // the output folder setting as it is.
    targets.assign(playlists.size(), std::string());
    // A single playlist is copied into the fixed folder itself, not into a folder inside it.
    if (playlists.size() < 2 || fixed.empty()) {
        return true;
    }
    const platform::NamePolicy policy = platform::NamePolicy::ForFolder(fixed);
    // The map is keyed by the policy's form of the name rather than by the name itself, so two
    // names that the policy holds to be equal are caught even if they are spelled differently.
    std::map<std::string, std::string> byName;
    for (size_t i = 0; i < playlists.size(); ++i) {
        const std::string title = platform::PathParts::Split(playlists[i]).fname;
        // A playlist without a title in its file name falls back to "playlist"; two of those clash
        // like any other equal names.
        const std::string name = policy.Accept(title.empty() ? "playlist" : title, {}, {});
        // On a clash emplace leaves the first entry in place, so the message can name both
        // playlists: "/a/Road.m3u" and "/b/Road.m3u" would both want the folder "Road".
        const auto [other, added] = byName.emplace(policy.Key(name), playlists[i]);
        if (!added) {
            error = "'" + other->second + "' and '" + playlists[i] + "' would share the folder '" + name + "' in "
                + fixed + "; give them one at a time";
            return false;
        }
        // The slash is added only if the folder does not end in one, so "/out" and "/out/" both
        // give "/out/Road", and the root folder gives "/Road".
        targets[i] = (fixed.back() == '/' ? fixed : fixed + '/') + name;
    }
    return true;
}

} // namespace

std::string Usage()
{
    using OptionTable::Wrapped;
    return "Usage: zobrel [PLAYLIST]\n"
           "       zobrel --headless [OPTIONS] PLAYLIST...\n"
        + Wrapped("Copies the songs of a playlist into a folder, ready to burn or copy to a player, or makes a disc "
                  "image or an Audio CD of them. It reads .m3u, .m3u8, .pls, .b4s, .xspf, .wpl, .zpl, .asx, .wax, "
                  ".wvx and .cue playlists.")
        + Wrapped("Without --headless it opens its window (drop a playlist on it); with a playlist it starts on it "
                  "at once. With --headless it runs without a window.")
        + Wrapped("With one playlist, --target DIR is its output folder; several playlists run one after the other, "
                  "each as if given alone, and with --target each goes into a folder in DIR named after it. Without "
                  "a playlist it prints what a run would do with the current settings.")
        + '\n' + OptionTable::HelpText() + '\n'
        + Wrapped("Exit status: 0 all copied, 1 stopped early, 2 usage error, 3 some copies failed (of several "
                  "playlists, the worst).")
        + Wrapped("Settings: ~/.config/Ostrowane/zobrel.conf (target directory, ignore missing files, clean target "
                  "dir, split into subdirs, number of subdirs, ignore non mp3, renumber method, path map, verify "
                  "copies, update target, write playlist, convert to mp3, mp3 bitrate, player, player profiles, "
                  "write image, disc, burn, burn drive, loudness, audio cd, gap). See zobrel(1).");
}

// Checks a stick or folder against the player profile in use (and repairs it): a line for each
// finding, then their count; each failed step of a repair on the error output. 0 when nothing was
// found (or is left after the repair, and no step failed), else 3.
int CheckFolder(const std::string& folder, bool repair, const Streams& streams)
{
    std::string why;
    // The record is built while Run holds the pins, so a player given on the command line takes
    // the place of the stored one.
    const std::optional<PlayerProfile> player = CJobSettings().Player(&why);
    // This is a notice and does not stop the check, which goes on with whatever profile was found.
    if (const std::optional<std::string> unreadable = CJobSettings::UnreadableText()) {
        streams.err << "zobrel: " << PrintableText::Escaped(*unreadable) << '\n';
    }
    if (!player) {
        streams.err << "zobrel: " << why << '\n';
        return kUsageError;
    }
    if (!platform::IsDirectory(folder)) {
        streams.err << "zobrel: " << PrintableText::Escaped(folder) << " is no folder\n";
        return kUsageError;
    }
    // The converter is fetched only for a profile that has demands on tags, sample rate or
    // bitrate. For other profiles the pointer stays null and the module is not asked for.
    const media::SongConverter* converter = nullptr;
    if (player->tags != PlayerProfile::Tags::kAsTheyCome || player->highestRate > 0 || player->highestKbps > 0) {
        converter = media::ConverterModule::Get(why);
        // A missing converter is reported but does not end the check, which then runs with the
        // null pointer.
        if (converter == nullptr) {
            streams.err << "zobrel: the tags cannot be read: " << why << '\n';
        }
    }
    std::vector<StickFinding> found;
    std::vector<std::string> failures;
    if (repair) {
        // After a repair the findings are those still left, not those it started with, so the
        // printed list and the exit status describe the folder as it now stands.
        RepairOutcome outcome = CStickRepair(platform::AbsolutePath(folder), *player, converter).Run();
        found = std::move(outcome.left);
        failures = std::move(outcome.failures);
    } else {
        found = CStickCheck(platform::AbsolutePath(folder), *player, converter).Check();
    }
    for (const std::string& failure : failures) {
        streams.err << "zobrel: " << PrintableText::Escaped(failure) << '\n';
    }
    for (const StickFinding& finding : found) {
        // An empty path stands for the checked folder itself and is shown as a dot.
        streams.out << (finding.path.empty() ? std::string(".") : PrintableText::Escaped(finding.path)) << ": "
                    << finding.Text() << '\n';
    }
    streams.out << found.size() << (found.size() == 1 ? " finding" : " findings") << " for the player profile "
                << player->name << (repair ? " after the repair" : "") << ".\n";
    // A failed repair step counts even when no finding is left, so a script can tell it from a
    // full success.
    return found.empty() && failures.empty() ? kAllCopied : kSomeFailed;
}

int Run(const std::vector<std::string>& arguments, const Streams& streams)
{
    std::string error;
    std::optional<HeadlessOptions> parsed = HeadlessOptions::Parse(arguments, error);
    if (!parsed) {
        streams.err << "zobrel: " << error << "\nTry 'zobrel --headless --help'.\n";
        return kUsageError;
    }
    HeadlessOptions& options = *parsed;
    if (options.help) {
        streams.out << Usage();
        return kAllCopied;
    }
    if (options.version) {
        streams.out << "zobrel " << ZOBREL_VERSION << '\n'
                    << "Copyright (C) 2004-2026 Ostrowane\n"
                    << "License GPL-3.0-or-later: GNU GPL version 3 or later <https://www.gnu.org/licenses/gpl.html>.\n"
                    << "This is free software: you are free to change and redistribute it. There is NO WARRANTY.\n";
        return kAllCopied;
    }
    if (options.targetDir && !options.targetDir->empty()) {
        options.targetDir = platform::AbsolutePath(*options.targetDir);
    }
    if (options.save) {
        if (!SaveSettings(options)) {
            // Settings that could not be read are never written over: what they hold would be lost.
            const std::optional<std::string> unreadable = CJobSettings::UnreadableText();
            streams.err << "zobrel: " << PrintableText::Escaped(unreadable.value_or("")) << CJobSettings::NotSavedText()
                        << '\n';
            return kStoppedEarly;
        }
        if (options.playlists.empty()) {
            streams.out << "Settings saved to " << platform::ProfileStore().Location() << ".\n";
            return kAllCopied;
        }
    }

    const RunSettings runSettings(options);
    // A player named on the command line that is not there is a mistake in the command.
    if (std::string why; options.player && !CJobSettings().Player(&why)) {
        streams.err << "zobrel: " << PrintableText::Escaped(why) << "\nTry 'zobrel --headless --help'.\n";
        return kUsageError;
    }
    if (options.check) {
        return CheckFolder(*options.check, options.repair, streams);
    }
    if (options.playlists.empty() && !options.sync) {
        streams.out << Instructions::Compose() << '\n' << JobLines(CJobKind::Of(CJobSettings()), {});
        return kAllCopied;
    }
    // Discs made earlier, given to burn: burned as they are, no job made.
    if (options.burn.value_or(false) && !options.playlists.empty()
        && std::all_of(options.playlists.begin(), options.playlists.end(), DiscBurning::IsDisc)) {
        std::vector<std::string> discs;
        for (const std::string& disc : options.playlists) {
            discs.push_back(platform::AbsolutePath(disc));
        }
        return BurnDiscs(discs, options, streams);
    }
    const std::string fixed = CJobSettings().m_strTargetDir;
    // Several playlists for one folder, or a device's set, are a set synced as one job.
    const bool holdsASet
        = !fixed.empty() && platform::Exists(fixed + (fixed.ends_with('/') ? "" : "/") + PlaylistSet::kFileName);
    if (options.sync
        || ((options.playlists.size() > 1 || holdsASet) && !fixed.empty()
            && !CJobKind::Of(CJobSettings()).MakesDisc())) {
        CSetJob::Request request;
        request.device = platform::AbsolutePath(options.sync.value_or(fixed));
        request.device += request.device.ends_with('/') ? "" : "/";
        for (const std::string& playlist : options.playlists) {
            request.playlists.push_back(platform::AbsolutePath(playlist));
        }
        request.syncAll = options.sync.has_value();
        request.leaving = options.removePlaylists;
        return RunSet(std::move(request), options, streams);
    }
    std::vector<std::string> targets;
    if (!TargetsFor(options.playlists, fixed, targets, error)) {
        streams.err << "zobrel: " << error << "\nTry 'zobrel --headless --help'.\n";
        return kUsageError;
    }
    int worst = kAllCopied;
    for (size_t i = 0; i < options.playlists.size(); ++i) {
        if (options.playlists.size() > 1) {
            streams.err << "Playlist " << i + 1 << " of " << options.playlists.size() << ": "
                        << PrintableText::Escaped(options.playlists[i]) << '\n';
        }
        if (!targets[i].empty()) {
            // The fixed output folder holds the playlists' folders; a job makes only its own.
            platform::MakeFolderIfMissing(fixed);
            platform::ProfileStore::Pin("target directory", targets[i]);
        }
        const int status = RunOne(platform::AbsolutePath(options.playlists[i]), options, streams);
        worst = Worse(worst, status);
        if (platform::Interruption::Requested()) {
            break; // Ctrl+C stops the playlists that wait too
        }
    }
    return worst;
}

} // namespace HeadlessFrontEnd
