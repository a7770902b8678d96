/*
 * Burns a disc that already lies on the disk, chosen by its file's ending: a ".cue" sheet goes the
 * way of an Audio CD, and Question() and Burn() take any other path as a data image. Question()
 * finds out what can be told before burning and gives either a text to ask or the reason for
 * refusing. Burn() keeps nothing from it and reads the sheet again. The burner reports back
 * through two callbacks, one for the share done and one that asks whether to stop.
 */
#include "DiscBurning.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "disc/CueImage.h"
#include "disc/DiscBurner.h"
#include "disc/DiscSize.h"
#include "output/CopyProgress.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"
#include "platform/PathParts.h"

using MessageCatalogue::Format;

namespace {

std::string Ending(const std::string& path)
{
    // Lower case lets "ROAD.CUE" match ".cue"; the ending keeps its dot. The lambda takes unsigned
    // char because tolower() is undefined for negative values.
    std::string ending = platform::PathParts::Split(path).ext;
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    return ending;
}

// The bytes of a file at an offset, for the gaps of an image; empty where they cannot be read.
std::string BytesOf(const std::string& path, unsigned long long offset, unsigned long long bytes)
{
    std::ifstream file(path, std::ios::binary);
    file.seekg(static_cast<std::streamoff>(offset));
    std::string read(bytes, '\0');
    file.read(read.data(), static_cast<std::streamsize>(bytes));
    // A file that does not open or ends too early leaves the stream failed, so the caller gets all
    // the bytes asked for or none.
    return file ? read : std::string();
}

// The CD-TEXT file that the job wrote beside the sheet, else the packs of the sheet's own text.
std::string PacksOf(const std::string& sheet, const CueImage& cue)
{
    const platform::PathParts parts = platform::PathParts::Split(sheet);
    const std::optional<std::string> file
        = platform::ReadSmallFile(platform::PathParts {parts.drive, parts.dir, parts.fname, ".cdt"}.Join(), 1 << 20);
    std::string reason;
    // The file's first four bytes are left off; a file with nothing after them counts as absent.
    // The reason is dropped, so a failure to make packs from the sheet is not told.
    return file && file->size() > 4 ? file->substr(4) : cue.text.Packs(reason);
}

} // namespace

namespace DiscBurning {

bool IsDisc(const std::string& path)
{
    const std::string ending = Ending(path);
    if (ending == ".iso") {
        return true;
    }
    // An ISO image is known by its ending alone, but a sheet must be read to tell a raw image from
    // a playlist.
    const std::optional<std::string> sheet = ending == ".cue" ? platform::ReadSmallFile(path, 1 << 20) : std::nullopt;
    return sheet && CueImage::NamesARawImage(*sheet);
}

std::string Question(const std::string& disc, const std::string& drive, std::string& why)
{
    if (Ending(disc) != ".cue") {
        const std::optional<platform::SourceFile> image = platform::RegularFile(disc);
        if (!image) {
            why = Format(MessageCatalogue::kNotBurned, disc, std::string("it is not there"));
            return {};
        }
        return Format(MessageCatalogue::kBurnImageQuestion, disc, DiscSize::Text(image->size), drive);
    }
    if (CDiscBurner::IsFile(drive)) {
        why = Format(MessageCatalogue::kAudioCdNeedsAWriter, drive);
        return {};
    }
    std::string reason;
    const std::optional<CueImage> cue = CueImage::Read(disc, reason);
    if (!cue) {
        why = Format(MessageCatalogue::kNotBurned, disc, reason);
        return {};
    }
    return Format(
        MessageCatalogue::kBurnAudioCdQuestion, disc, static_cast<int>(cue->tracks.size()), cue->Length(), drive);
}

bool Burn(const std::string& disc, const std::string& drive, CJobWindow& window)
{
    window.ShowMessage(MessageCatalogue::kBurningMadeDisc);
    window.AppendText(Format(MessageCatalogue::kBurning, window.Shown(disc)));
    window.MarkProgressBase();
    // No percent equals -1, so the first report is shown, even 0%.
    int shown = -1;
    const auto progress = [&window, &shown](double share) {
        // The share is cut to whole percents, and the window is touched only when that number
        // changes: 0.421 and 0.428 both give 42, shown once. The bar gets it as 42 bytes of 100.
        if (const int percent = static_cast<int>(share * 100); percent != shown) {
            shown = percent;
            window.ShowProgress(std::to_string(percent) + "%");
            CopyProgress bar;
            bar.bytesTotal = 100;
            bar.bytesOnDisk = bar.bytesTaken = static_cast<unsigned long long>(percent);
            window.NoteProgress(bar);
            window.Repaint();
        }
    };
    const auto stop = [] { return platform::Interruption::Requested(); };
    std::string reason;
    // Stays -1 when the sheet cannot be read, so that case ends in the failure below with the
    // reason from CueImage::Read().
    int status = -1;
    if (Ending(disc) != ".cue") {
        status = CDiscBurner::Burn(drive, disc, progress, stop, reason);
    } else if (const std::optional<CueImage> cue = CueImage::Read(disc, reason)) {
        status = CDiscBurner::BurnAudio(drive, cue->image,
            cue->Parts([&cue](unsigned long long offset, unsigned long long bytes) {
                return BytesOf(cue->image, offset, bytes);
            }),
            PacksOf(disc, *cue), progress, stop, reason);
    }
    if (status != 0) {
        window.FailWithText(Format(MessageCatalogue::kNotBurned, window.Shown(disc), reason));
        return false;
    }
    window.ShowProgressMessage(MessageCatalogue::kDone);
    return true;
}

} // namespace DiscBurning
