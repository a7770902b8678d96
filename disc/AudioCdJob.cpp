#include "AudioCdJob.h"

#include <algorithm>

#include "CueImage.h"
#include "DiscBurner.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"

namespace {

using Kind = CDiscJob::Failure::Kind;

// The same path with another ending: "Road (1 of 2).bin" for "Road (1 of 2).cue".
std::string WithEnding(const std::string& path, const char* ending)
{
    return path.substr(0, path.rfind('.')) + ending;
}

bool Stopped()
{
    return platform::Interruption::Requested();
}

// The record in the scratch folder of a disc whose files are being named: the names of its image,
// CD-TEXT and sheet beside the folder, a line each. The sheet is named last; until it stands, what
// stands of the others is no disc.
constexpr const char* kNamingRecord = "naming";

std::string NameIn(const std::string& path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string FolderOf(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1);
}

} // namespace

CAudioCdJob::CAudioCdJob(AudioCdJobSettings settings, CDiscJob::Listener& listener)
    : m_settings(std::move(settings))
    , m_listener(listener)
    , m_scratch(m_settings.sheet)
{ }

platform::ClearReport CAudioCdJob::TakeScratch()
{
    const std::string record = m_scratch.Path() + kNamingRecord;
    if (const std::optional<std::string> names = platform::ReadSmallFile(record, 64 * 1024)) {
        std::vector<std::string> lines;
        for (size_t start = 0; start < names->size();) {
            const size_t end = std::min(names->find('\n', start), names->size());
            lines.push_back(names->substr(start, end - start));
            start = end + 1;
        }
        // Only names of this folder, as the record of a killed job gives them.
        const bool plain = lines.size() == 3 && std::none_of(lines.begin(), lines.end(), [](const std::string& name) {
            return name.empty() || name.find('/') != std::string::npos || name == "." || name == "..";
        });
        const std::string folder = FolderOf(m_settings.sheet);
        if (plain && !platform::Exists(folder + lines[2])) {
            platform::RemoveFile(folder + lines[0]);
            platform::RemoveFile(folder + lines[1]);
        }
    }
    return m_scratch.Take();
}

bool CAudioCdJob::NoDriveToBurn() const
{
    return m_settings.burn && CDiscBurner::NoDrive(m_settings.drive);
}

CDiscJob::Failure CAudioCdJob::Make(CAudioCdDestination& destination, const std::vector<CdText::Names>& songs)
{
    if (const int error = destination.Finish(); error != 0) {
        return {Kind::kNotWritten, m_settings.sheet, platform::ErrorText(error)};
    }
    if (destination.Discs().empty()) {
        return {Kind::kNotWritten, m_settings.sheet, "no song could be decoded"};
    }
    std::vector<Named> discs(destination.Discs().size());
    for (size_t d = 0; d < discs.size(); ++d) {
        if (CDiscJob::Failure failure = Name(destination, d, songs, discs[d]); failure.kind != Kind::kNone) {
            return failure;
        }
    }
    return m_settings.burn ? Burn(discs) : CDiscJob::Failure {};
}

// The disc's image, CD-TEXT and sheet named together (see NameTogether).
CDiscJob::Failure CAudioCdJob::Name(
    const CAudioCdDestination& destination, size_t d, const std::vector<CdText::Names>& songs, Named& named)
{
    const std::vector<AudioCdLayout::Disc>& discs = destination.Discs();
    const AudioCdLayout::Disc& disc = discs[d];
    named.disc = &disc;
    named.sheet = CDiscJob::NameOf(m_settings.sheet, d, discs.size());
    // A sheet names its image in double quotes, which the image's name therefore never holds.
    std::string image = WithEnding(named.sheet, ".bin");
    std::replace(image.begin() + static_cast<std::ptrdiff_t>(image.rfind('/') + 1), image.end(), '"', '\'');
    named.image = image;
    named.text = WithEnding(named.sheet, ".cdt");
    m_listener.WritingImage(named.sheet, disc.Bytes());

    // The tracks' names, and the disc's: the playlist's name, and the performer all its songs share.
    std::vector<std::string> titles;
    std::vector<std::string> performers;
    CdText text;
    for (size_t t = 0; t < disc.tracks.size(); ++t) {
        const CdText::Names& song = songs[destination.Tracks()[disc.first + t]];
        titles.push_back(song.title);
        performers.push_back(song.performer);
        text.tracks.push_back({AudioCdLayout::CdText(song.title), AudioCdLayout::CdText(song.performer)});
    }
    const bool shared = !performers.front().empty()
        && std::all_of(performers.begin(), performers.end(),
            [&](const std::string& performer) { return performer == performers.front(); });
    const std::string performer = shared ? performers.front() : std::string("Various Artists");
    const std::string title = discs.size() == 1
        ? m_settings.title
        : m_settings.title + " (" + std::to_string(d + 1) + " of " + std::to_string(discs.size()) + ")";
    text.disc = {AudioCdLayout::CdText(title), AudioCdLayout::CdText(performer)};
    std::string reason;
    named.packs = text.Packs(reason);
    if (named.packs.empty()) {
        return {Kind::kNotWritten, named.sheet, reason};
    }
    const std::string sheet
        = AudioCdLayout::CueSheet(disc, image.substr(image.rfind('/') + 1), title, performer, titles, performers);
    int error = platform::RenameEntry(destination.ImageOf(d), m_scratch.Path() + NameIn(named.image));
    error = error != 0 ? error : MakeInScratch(CdText::File(named.packs), NameIn(named.text));
    error = error != 0 ? error : MakeInScratch(sheet, NameIn(named.sheet));
    error = error != 0 ? error : NameTogether(named);
    if (error != 0) {
        CDiscJob::Failure failure {Kind::kNotWritten, named.sheet, platform::ErrorText(error)};
        failure.left = Standing(named);
        return failure;
    }
    m_listener.ImageProgress(disc.Bytes(), disc.Bytes());
    m_listener.ImageWritten(named.sheet);
    m_sheets.push_back(named.sheet);
    return {};
}

// A small file written whole and flushed in the scratch folder: whatever a kill interrupts lies
// there, which the next job clears, never beside the disc.
int CAudioCdJob::MakeInScratch(const std::string& content, const std::string& name) const
{
    return platform::ReplaceFileDurably(m_scratch.Path() + name, content);
}

// The disc's three files, made in the scratch folder, moved beside it: first the record of their
// names, then an earlier disc's sheet of the same name removed (so that no sheet ever names
// another image), then the image, the CD-TEXT and last the sheet. Until the sheet stands, the
// record tells the next job what stands of the others, which it removes; a move that fails takes
// back those moved before it.
int CAudioCdJob::NameTogether(const Named& named) const
{
    const std::string record = m_scratch.Path() + kNamingRecord;
    const std::string names = NameIn(named.image) + '\n' + NameIn(named.text) + '\n' + NameIn(named.sheet);
    if (const int error = platform::ReplaceFileDurably(record, names); error != 0) {
        return error;
    }
    if (const int error = platform::RemoveFile(named.sheet); error != 0 && error != ENOENT) {
        return error;
    }
    std::vector<std::string> moved;
    for (const std::string* path : {&named.image, &named.text, &named.sheet}) {
        if (const int error = platform::RenameEntry(m_scratch.Path() + NameIn(*path), *path); error != 0) {
            for (const std::string& back : moved) {
                platform::RemoveFile(back);
            }
            return error;
        }
        moved.push_back(*path);
    }
    platform::RemoveFile(record);
    return 0;
}

// What stands of a disc whose naming failed, looked at afterwards.
std::vector<std::string> CAudioCdJob::Standing(const Named& named) const
{
    std::vector<std::string> standing;
    for (const std::string* path : {&named.image, &named.text, &named.sheet}) {
        if (platform::Exists(*path)) {
            standing.push_back(*path);
        }
    }
    return standing;
}

// Each disc burned in its turn onto the drive chosen (else the first that libburn finds); before
// every disc of a split but the first, the user puts in a blank one.
CDiscJob::Failure CAudioCdJob::Burn(const std::vector<Named>& discs)
{
    std::string drive = m_settings.drive;
    if (drive.empty()) {
        const std::vector<std::string> drives = CDiscBurner::Drives();
        if (drives.empty()) {
            return {Kind::kNoDrive, discs.front().sheet, {}};
        }
        drive = drives.front();
    }
    for (size_t i = 0; i < discs.size(); ++i) {
        const Named& named = discs[i];
        if (i > 0 && !m_listener.NextDisc(named.sheet, drive)) {
            return {Kind::kStoppedBeforeBurning, named.sheet, {}};
        }
        m_listener.Burning(named.sheet, drive);
        // Each track's part of the image runs from its song's first sector to the next track's gap,
        // as for a sheet given to burn; the gaps the job made are silence.
        const std::vector<CDiscBurner::AudioTrack> parts
            = CueImage::Of(*named.disc, named.image).Parts([](unsigned long long, unsigned long long bytes) {
                  return std::string(bytes, '\0');
              });
        std::string reason;
        if (CDiscBurner::BurnAudio(
                drive, named.image, parts, named.packs, [this](double share) { m_listener.BurnProgress(share); },
                Stopped, reason)
            != 0) {
            return {Kind::kNotBurned, named.sheet, reason};
        }
        m_listener.Burned(named.sheet, false);
    }
    return {};
}
