#include "AudioCdJob.h"

#include <algorithm>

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

} // namespace

CAudioCdJob::CAudioCdJob(AudioCdJobSettings settings, CDiscJob::Listener& listener)
    : m_settings(std::move(settings))
    , m_listener(listener)
    , m_scratch(m_settings.sheet)
{ }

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

// The disc's image moved to its name, its CD-TEXT and then its sheet written beside it: a sheet
// stands only where its image does.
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
    int error = platform::RenameEntry(destination.ImageOf(d), named.image);
    error = error != 0 ? error : PutInPlace(CdText::File(named.packs), WithEnding(named.sheet, ".cdt"));
    error = error != 0 ? error : PutInPlace(sheet, named.sheet);
    if (error != 0) {
        return {Kind::kNotWritten, named.sheet, platform::ErrorText(error)};
    }
    m_listener.ImageProgress(disc.Bytes(), disc.Bytes());
    m_listener.ImageWritten(named.sheet);
    m_sheets.push_back(named.sheet);
    return {};
}

// A small file written whole and flushed in the scratch folder, then moved to its path: whatever
// a kill interrupts lies in the scratch folder, which the next job clears, never beside the disc.
int CAudioCdJob::PutInPlace(const std::string& content, const std::string& path) const
{
    const std::string made = m_scratch.Path() + path.substr(path.rfind('/') + 1);
    const int error = platform::ReplaceFileDurably(made, content);
    return error != 0 ? error : platform::RenameEntry(made, path);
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
        // Each track's part of the image runs from its song's first sector to the next track's gap.
        const std::vector<AudioCdLayout::Track>& tracks = named.disc->tracks;
        std::vector<CDiscBurner::AudioTrack> parts;
        for (size_t t = 0; t < tracks.size(); ++t) {
            const unsigned long long end = t + 1 < tracks.size() ? tracks[t + 1].gap : named.disc->sectors;
            parts.push_back(
                {tracks[t].start * AudioCdLayout::kSectorBytes, (end - tracks[t].start) * AudioCdLayout::kSectorBytes,
                    static_cast<int>(tracks[t].start - tracks[t].gap)});
        }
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
