/*
 * Turns a list of files into one or more disc images and, when asked, burns them, ending at the
 * first stage that fails. Make runs the stages in order: split, check for room, write with an
 * optional read-back, burn. Two members carry results between them: m_composed keeps the images
 * that Split built to learn their exact sizes, so that Write need not build them again, and
 * m_images lists the paths written, which Burn goes through. Discs are counted from zero and
 * numbered from one in names.
 */
#include "DiscJob.h"

#include <cerrno>
#include <cstring>

#include "DiscBurner.h"
#include "DiscImage.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"

namespace {

// ISO 9660 gives the volume identifier 32 bytes.
constexpr size_t kVolumeLetters = 32;

// The image library stores a volume name in the letters ISO 9660 takes (A to Z, digits and "_"),
// and so the name shows on every system: "Road trip" becomes "ROAD_TRIP".
std::string VolumeLetters(const std::string& name)
{
    std::string volume;
    for (const char c : name.substr(0, kVolumeLetters)) {
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // Clearing bit 0x20 makes an ASCII small letter a capital: 'r' (0x72) becomes 'R' (0x52).
        // The loop goes by bytes, so a letter encoded in two bytes gives two underscores.
        volume += letter ? static_cast<char>(c & ~0x20) : digit ? c : '_';
    }
    return volume.empty() ? std::string("ZOBREL") : volume;
}

bool Stopped()
{
    return platform::Interruption::Requested();
}

} // namespace

// The settings are moved into m_settings first, so the later initializers must read m_settings and
// not the emptied parameter. This relies on m_settings being declared before m_split and
// m_scratch.
CDiscJob::CDiscJob(DiscJobSettings settings, Listener& listener)
    : m_settings(std::move(settings))
    , m_listener(listener)
    , m_split(m_settings.capacity, m_settings.isoLevel)
    , m_scratch(m_settings.image)
{ }

CDiscJob::~CDiscJob() = default;

platform::ClearReport CDiscJob::TakeScratch()
{
    return m_scratch.Take();
}

bool CDiscJob::NoDriveToBurn() const
{
    return m_settings.burn && CDiscBurner::NoDrive(m_settings.drive);
}

std::vector<DiscPart> CDiscJob::Plan(const std::vector<DiscFile>& files) const
{
    return m_split.Estimate(files);
}

unsigned long long CDiscJob::Bytes(const std::vector<DiscPart>& discs)
{
    unsigned long long bytes = 0;
    for (const DiscPart& disc : discs) {
        bytes += disc.bytes;
    }
    return bytes;
}

std::optional<size_t> CDiscJob::TooLarge(const std::vector<DiscFile>& files) const
{
    if (!m_settings.capacity) {
        return std::nullopt;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        // Sum counts the image's base and the file's folder too, which a file alone on a disc
        // still needs. Exactly the capacity still fits.
        if (m_split.Sum(files, i, i + 1) > *m_settings.capacity) {
            return i;
        }
    }
    return std::nullopt;
}

std::string CDiscJob::ImageName(size_t disc, size_t count) const
{
    return NameOf(m_settings.image, disc, count);
}

// The number goes before the last dot, so "My.Road.iso" as disc 0 of 2 becomes "My.Road (1 of
// 2).iso". The path must have an extension, since both cuts are made at that dot.
std::string CDiscJob::NameOf(const std::string& path, size_t disc, size_t count)
{
    if (count == 1) {
        return path;
    }
    const size_t dot = path.rfind('.');
    return path.substr(0, dot) + " (" + std::to_string(disc + 1) + " of " + std::to_string(count) + ")"
        + path.substr(dot);
}

std::string CDiscJob::VolumeName(size_t disc, size_t count) const
{
    const std::string volume = VolumeLetters(m_settings.volume);
    if (count == 1) {
        return volume;
    }
    const std::string number = '_' + std::to_string(disc + 1);
    // The name gives way to the number: a name of 32 letters is cut to 30 before "_2" is added, so
    // discs of one split still differ.
    return volume.substr(0, kVolumeLetters - number.size()) + number;
}

// The order is fixed by what each stage leaves: RoomFor adds up the sizes Split confirmed, Write
// takes the images Split composed, and Burn needs the paths in m_images.
CDiscJob::Failure CDiscJob::Make(const std::vector<DiscFile>& files)
{
    Failure failure;
    const std::vector<DiscPart> discs = Split(files, failure);
    if (failure.kind == Failure::Kind::kNone) {
        failure = RoomFor(discs);
    }
    if (failure.kind == Failure::Kind::kNone) {
        failure = Write(files, discs);
    }
    if (failure.kind == Failure::Kind::kNone && m_settings.burn) {
        failure = Burn();
    }
    return failure;
}

std::vector<DiscPart> CDiscJob::Split(const std::vector<DiscFile>& files, Failure& failure) const
{
    // The keys are indexes into the files of one call and mean nothing for another list.
    m_composed.clear();
    const auto sizer = [&](size_t first, size_t last, std::string& why) -> std::optional<unsigned long long> {
        for (size_t i = first; i < last; ++i) {
            // A file with no path is not made yet, so the size cannot be known and Confirm keeps
            // the running sum for this disc.
            if (files[i].path.empty()) {
                return std::nullopt;
            }
        }
        std::unique_ptr<CDiscImage> image = Compose(files, first, last, why);
        // Confirm takes 0 as failure and returns no discs, so an image that could not be composed
        // ends the split with its reason in why.
        const unsigned long long bytes = image ? image->Size(why) : 0;
        // A retry replaces the entry: if files [0, 10) prove too large and [0, 9) fit, key 0 ends
        // up holding the image that ends at 9.
        m_composed[first] = {last, std::move(image)};
        return bytes;
    };
    std::optional<size_t> tooLarge;
    std::string reason;
    std::vector<DiscPart> discs = m_split.Confirm(files, sizer, tooLarge, reason);
    // This must be asked first, because the discs are empty in this case too. Confirm sets
    // tooLarge only when there is a capacity, so the capacity can be dereferenced here.
    if (tooLarge) {
        failure = {Failure::Kind::kTooLarge, files[*tooLarge].path, {}, m_split.Sum(files, *tooLarge, *tooLarge + 1),
            *m_settings.capacity};
    } else if (discs.empty()) {
        failure = {Failure::Kind::kNotWritten, m_settings.image, reason};
    }
    return discs;
}

// Every image's size together against the room beside them, before any is written.
CDiscJob::Failure CDiscJob::RoomFor(const std::vector<DiscPart>& discs) const
{
    const unsigned long long bytes = Bytes(discs);
    const std::string folder = m_settings.image.substr(0, m_settings.image.rfind('/') + 1);
    // When the free space cannot be learned, the job goes on, and a full disk would show up only
    // as a write error.
    if (const std::optional<platform::FreeSpace> free = platform::FreeSpaceFor(folder); free && free->bytes < bytes) {
        return {Failure::Kind::kNoRoom, ImageName(0, discs.size()), {}, bytes, free->bytes};
    }
    return {};
}

// The image of the files [first, last); null when one could not be added (the reason says why).
std::unique_ptr<CDiscImage> CDiscJob::Compose(
    const std::vector<DiscFile>& files, size_t first, size_t last, std::string& reason) const
{
    auto image = std::make_unique<CDiscImage>(VolumeLetters(m_settings.volume), m_settings.isoLevel);
    for (size_t i = last; i > first; --i) {
        // The position passed counts from the disc's own first file: files [10, 13) are added as
        // 2, 1, 0.
        if (image->Add(files[i - 1].name, files[i - 1].path, i - 1 - first, reason) != 0) {
            return nullptr;
        }
    }
    return image;
}

// Each image in its turn, through a temporary in the scratch folder, renamed into place once whole
// and on the disk.
CDiscJob::Failure CDiscJob::Write(const std::vector<DiscFile>& files, const std::vector<DiscPart>& discs)
{
    for (size_t d = 0; d < discs.size(); ++d) {
        const std::string path = ImageName(d, discs.size());
        std::string reason;
        // The image that confirmed the disc's size, composed once.
        auto composed = m_composed.find(discs[d].first);
        // The end must match as well as the beginning; a disc that was never confirmed has no
        // entry and is composed now. Moving the image out leaves a null in the map, so Split has
        // to fill it again before another Write.
        std::unique_ptr<CDiscImage> image = composed != m_composed.end() && composed->second.first == discs[d].last
            ? std::move(composed->second.second)
            : Compose(files, discs[d].first, discs[d].last, reason);
        if (!image) {
            return {Failure::Kind::kNotWritten, path, reason};
        }
        // Split composed the image under the plain name, since the number of discs was not known
        // until all were confirmed.
        image->SetVolume(VolumeName(d, discs.size()));
        m_listener.WritingImage(path, discs[d].bytes);
        const unsigned long long bytes = discs[d].bytes;
        const int error = image->Write(
            path, m_scratch.Path() + "image.part",
            [this, bytes](unsigned long long written) { m_listener.ImageProgress(written, bytes); }, Stopped, reason);
        if (error == ECANCELED) {
            return {Failure::Kind::kStopped, path, {}};
        }
        if (error != 0) {
            return {Failure::Kind::kNotWritten, path, reason};
        }
        // The path is listed before the read-back, so Images() also names an image that then fails
        // to verify.
        m_images.push_back(path);
        m_listener.ImageWritten(path);
        if (m_settings.verify) {
            if (Failure failure = Verify(*image, path); failure.kind != Failure::Kind::kNone) {
                return failure;
            }
        }
    }
    return {};
}

// The image read back from the disk, each song's data compared with the song.
CDiscJob::Failure CDiscJob::Verify(CDiscImage& image, const std::string& path)
{
    m_listener.VerifyingImage(path);
    int error = 0;
    const std::vector<std::string> differing = image.Differing(path, error);
    // A stop shows as EINTR here, where Write gets ECANCELED.
    if (error == EINTR) {
        return {Failure::Kind::kStopped, path, {}};
    }
    if (error != 0) {
        return {Failure::Kind::kNotWritten, path, std::strerror(error)};
    }
    if (!differing.empty()) {
        return {Failure::Kind::kDiffers, path, differing.front(), differing.size()};
    }
    m_listener.ImageVerified(path);
    return {};
}

// Each image burned in its turn onto the drive chosen (else the first that libburn finds), read
// back and compared; before every disc of a split but the first, the user puts in a blank one.
CDiscJob::Failure CDiscJob::Burn()
{
    std::string drive = m_settings.drive;
    if (drive.empty()) {
        const std::vector<std::string> drives = CDiscBurner::Drives();
        if (drives.empty()) {
            // front() is valid because a successful split has at least one disc, and Burn runs
            // only after Write has listed them all.
            return {Failure::Kind::kNoDrive, m_images.front(), {}};
        }
        drive = drives.front();
    }
    for (size_t i = 0; i < m_images.size(); ++i) {
        if (i > 0 && !m_listener.NextDisc(m_images[i], drive)) {
            return {Failure::Kind::kStoppedBeforeBurning, m_images[i], {}};
        }
        m_listener.Burning(m_images[i], drive);
        std::string reason;
        if (CDiscBurner::Burn(
                drive, m_images[i], [this](double share) { m_listener.BurnProgress(share); }, Stopped, reason)
            != 0) {
            return {Failure::Kind::kNotBurned, m_images[i], reason};
        }
        m_listener.Burned(m_images[i], true);
    }
    return {};
}
