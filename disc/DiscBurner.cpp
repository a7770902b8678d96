#include "DiscBurner.h"

#include <algorithm>
#include <chrono>
#include <libburn/libburn.h>
#include <string_view>
#include <sys/stat.h>

// libburn declares its C interface in a namespace of its own for C++.
using namespace burn;
#include <memory>
#include <thread>
#include <vector>

#include "BurnLibrary.h"
#include "platform/FileError.h"
#include "platform/ReadOnlyFile.h"

namespace {

void Wait()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// A drive held for one burn, released (and its tray opened when asked) on every way out.
class GrabbedDrive
{
public:
    explicit GrabbedDrive(const std::string& address)
        : m_address(address)
    {
        std::string grabbed = address;
        if (BurnLibrary::Ready() && burn_drive_scan_and_grab(&m_list, grabbed.data(), 1) == 1 && m_list != nullptr) {
            m_drive = m_list[0].drive;
        }
    }
    ~GrabbedDrive()
    {
        if (m_drive != nullptr) {
            burn_drive_release(m_drive, m_eject ? 1 : 0);
        }
        if (m_list != nullptr) {
            burn_drive_info_free(m_list);
        }
    }
    GrabbedDrive(const GrabbedDrive&) = delete;
    GrabbedDrive& operator=(const GrabbedDrive&) = delete;

    burn_drive* Get() const { return m_drive; }
    void EjectWhenReleased() { m_eject = true; }
    // Whether the drive was grabbed and holds a blank disc; else why not.
    bool HoldsBlankDisc(std::string& reason) const;

private:
    std::string m_address;
    burn_drive_info* m_list = nullptr;
    burn_drive* m_drive = nullptr;
    bool m_eject = false;
};

struct DiscDeleter
{
    void operator()(burn_disc* disc) const { burn_disc_free(disc); }
};
struct SessionDeleter
{
    void operator()(burn_session* session) const { burn_session_free(session); }
};
struct TrackDeleter
{
    void operator()(burn_track* track) const { burn_track_free(track); }
};
struct SourceDeleter
{
    void operator()(burn_source* source) const { burn_source_free(source); }
};
struct OptionsDeleter
{
    void operator()(burn_write_opts* options) const { burn_write_opts_free(options); }
};

// The disc read back and compared with the image, a block at a time. A block that the drive could
// not read is told apart from one that it read as other bytes: the one is a read error (of a
// scratched disc, or a failing drive), the other a disc written wrong.
bool ReadsBackAsWritten(burn_drive* drive, const std::string& image, std::string& reason)
{
    constexpr off_t kBlock = 32 * 2048;
    std::vector<char> expected(kBlock);
    std::vector<char> read(kBlock);
    try {
        platform::ReadOnlyFile file(image);
        for (off_t at = 0;; at += kBlock) {
            const auto wanted = static_cast<off_t>(file.Read(expected.data(), kBlock));
            if (wanted == 0) {
                return true;
            }
            off_t got = 0;
            if (burn_read_data(drive, at, read.data(), wanted, &got, 1) <= 0 || got != wanted) {
                reason = "the disc could not be read back at byte " + std::to_string(at + std::max<off_t>(got, 0));
                return false;
            }
            if (!std::equal(read.begin(), read.begin() + wanted, expected.begin())) {
                reason = "the disc reads back other bytes than the image holds at byte " + std::to_string(at);
                return false;
            }
        }
    } catch (const platform::FileError& error) {
        reason = "the image could not be read to compare the disc with it: " + error.Reason();
        return false;
    }
}

// Media that are overwritten in place (DVD-RAM, DVD-RW in restricted overwrite, DVD+RW, BD-RE, and
// the pseudo-drive's file) count as blank to libburn whatever they hold: such a disc holds data
// where it holds a file system (its volume descriptor at sector 16), such a file where it is not
// empty.
bool HoldsData(burn_drive* drive, const std::string& address)
{
    if (burn_drive_get_drive_role(drive) != 1) {
        struct stat file
        {
        };
        const std::string path = address.starts_with("stdio:") ? address.substr(6) : address;
        return ::stat(path.c_str(), &file) == 0 && S_ISREG(file.st_mode) && file.st_size > 0;
    }
    int profile = 0;
    char name[80] = {};
    if (burn_disc_get_profile(drive, &profile, name) != 1
        || (profile != 0x12 && profile != 0x13 && profile != 0x1a && profile != 0x43)) {
        return false;
    }
    std::vector<char> sector(2048);
    off_t got = 0;
    return burn_read_data(drive, 16 * 2048, sector.data(), 2048, &got, 2) > 0 && got == 2048
        && std::string_view(sector.data() + 1, 5) == "CD001";
}

// The disc written as options say, its progress told and stop asked now and then; false with the
// reason where it was stopped or the drive failed.
bool Write(burn_drive* drive, burn_write_opts* options, burn_disc* disc, const std::function<void(double)>& progress,
    const std::function<bool()>& stop, std::string& reason)
{
    burn_disc_write(options, disc);
    burn_progress state {};
    while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING) {
        Wait();
    }
    bool cancelled = false;
    while (burn_drive_get_status(drive, &state) != BURN_DRIVE_IDLE) {
        if (!cancelled && stop && stop()) {
            burn_drive_cancel(drive);
            cancelled = true;
        }
        if (progress && state.sectors > 0) {
            progress(static_cast<double>(state.sector) / state.sectors);
        }
        Wait();
    }
    if (cancelled) {
        reason = "the burn was stopped";
        return false;
    }
    if (burn_drive_wrote_well(drive) != 1) {
        reason = "the drive reported an error while it wrote";
        return false;
    }
    if (progress) {
        progress(1); // written
    }
    return true;
}

// Why the disc in the drive cannot take a first session, or empty where it is blank.
std::string NotBlank(burn_drive* drive, const std::string& address)
{
    const burn_disc_status status = burn_disc_get_status(drive);
    return CDiscBurner::WhyNotBlank(status, status == BURN_DISC_BLANK && HoldsData(drive, address));
}

bool GrabbedDrive::HoldsBlankDisc(std::string& reason) const
{
    if (m_drive == nullptr) {
        reason = BurnLibrary::Ready() ? "there is no drive " + m_address : "libburn could not be started";
        return false;
    }
    reason = NotBlank(m_drive, m_address);
    return reason.empty();
}

} // namespace

// An image is a disc's first session: written onto a disc that holds data already (an appendable
// disc, or a file of the pseudo-drive) it would overwrite that data's start or stand where no player
// looks for it.
std::string CDiscBurner::WhyNotBlank(int status, bool holdsData)
{
    if (status == BURN_DISC_BLANK && !holdsData) {
        return {};
    }
    return status == BURN_DISC_EMPTY ? "there is no disc in the drive"
                                     : "the disc in the drive is not blank: it holds data already";
}

std::vector<std::string> CDiscBurner::Drives()
{
    std::vector<std::string> drives;
    if (!BurnLibrary::Ready()) {
        return drives;
    }
    burn_drive_info* list = nullptr;
    unsigned int count = 0;
    // The scan runs in a thread of libburn's own: 0 while it has not ended.
    int scanned = 0;
    while ((scanned = burn_drive_scan(&list, &count)) == 0) {
        Wait();
    }
    if (scanned != 1) {
        return drives;
    }
    for (unsigned int i = 0; i < count; ++i) {
        char address[BURN_DRIVE_ADR_LEN] = {};
        if (burn_drive_get_adr(&list[i], address) > 0) {
            drives.emplace_back(address);
        }
    }
    burn_drive_info_free(list);
    return drives;
}

int CDiscBurner::Burn(const std::string& address, const std::string& image, const std::function<void(double)>& progress,
    const std::function<bool()>& stop, std::string& reason)
{
    GrabbedDrive drive(address);
    if (!drive.HoldsBlankDisc(reason)) {
        return -1;
    }
    const std::unique_ptr<burn_source, SourceDeleter> file(burn_file_source_new(image.c_str(), nullptr));
    if (!file) {
        reason = "the image cannot be read";
        return -1;
    }
    const off_t size = file->get_size(file.get());
    const std::unique_ptr<burn_write_opts, OptionsDeleter> options(burn_write_opts_new(drive.Get()));
    burn_write_opts_set_perform_opc(options.get(), 0);
    burn_write_opts_set_underrun_proof(options.get(), 1);
    if (const off_t room = burn_disc_available_space(drive.Get(), options.get()); room < size) {
        reason = "the disc has room for " + std::to_string(room) + " bytes, the image takes " + std::to_string(size);
        return -1;
    }
    const std::unique_ptr<burn_source, SourceDeleter> fifo(burn_fifo_source_new(file.get(), 2048, 1024, 0));
    const std::unique_ptr<burn_disc, DiscDeleter> disc(burn_disc_create());
    const std::unique_ptr<burn_session, SessionDeleter> session(burn_session_create());
    const std::unique_ptr<burn_track, TrackDeleter> track(burn_track_create());
    burn_disc_add_session(disc.get(), session.get(), BURN_POS_END);
    burn_track_define_data(track.get(), 0, 0, 0, BURN_MODE1);
    burn_track_set_source(track.get(), fifo.get());
    burn_session_add_track(session.get(), track.get(), BURN_POS_END);
    char reasons[BURN_REASONS_LEN] = {};
    if (burn_write_opts_auto_write_type(options.get(), disc.get(), reasons, 0) == BURN_WRITE_NONE) {
        reason = std::string("the disc cannot be written: ") + reasons;
        return -1;
    }
    if (!Write(drive.Get(), options.get(), disc.get(), progress, stop, reason)
        || !ReadsBackAsWritten(drive.Get(), image, reason)) {
        return -1;
    }
    drive.EjectWhenReleased();
    return 0;
}

int CDiscBurner::BurnAudio(const std::string& address, const std::string& image, const std::vector<AudioTrack>& tracks,
    const std::string& cdText, const std::function<void(double)>& progress, const std::function<bool()>& stop,
    std::string& reason)
{
    GrabbedDrive drive(address);
    if (!drive.HoldsBlankDisc(reason)) {
        return -1;
    }
    // Audio goes only onto a CD-R or CD-RW.
    int profile = 0;
    char name[80] = {};
    if (burn_disc_get_profile(drive.Get(), &profile, name) != 1 || (profile != 0x09 && profile != 0x0a)) {
        reason = std::string("an Audio CD needs a blank CD-R or CD-RW; the drive holds ")
            + (name[0] != '\0' ? name : "another medium");
        return -1;
    }
    const std::unique_ptr<burn_source, SourceDeleter> file(burn_file_source_new(image.c_str(), nullptr));
    if (!file) {
        reason = "the image cannot be read";
        return -1;
    }
    const std::unique_ptr<burn_source, SourceDeleter> fifo(burn_fifo_source_new(file.get(), 2352, 1024, 0));
    const std::unique_ptr<burn_disc, DiscDeleter> disc(burn_disc_create());
    const std::unique_ptr<burn_session, SessionDeleter> session(burn_session_create());
    burn_disc_add_session(disc.get(), session.get(), BURN_POS_END);
    // Each track reads its part of the image; a gap before it is written as the track's pre-gap of
    // silence, which skips the gap's bytes in the image.
    std::vector<std::unique_ptr<burn_source, SourceDeleter>> parts;
    off_t bytes = 0;
    for (const AudioTrack& audio : tracks) {
        parts.emplace_back(burn_offst_source_new(fifo.get(), parts.empty() ? nullptr : parts.back().get(),
            static_cast<off_t>(audio.offset), static_cast<off_t>(audio.bytes), 0));
        const std::unique_ptr<burn_track, TrackDeleter> track(burn_track_create());
        burn_track_define_data(track.get(), 0, 0, 1, BURN_AUDIO);
        if (!parts.back() || burn_track_set_source(track.get(), parts.back().get()) != BURN_SOURCE_OK
            || (audio.pregapSectors > 0 && burn_track_set_pregap_size(track.get(), audio.pregapSectors, 0) <= 0)
            || burn_session_add_track(session.get(), track.get(), BURN_POS_END) <= 0) {
            reason = "libburn could not lay out the tracks";
            return -1;
        }
        bytes += static_cast<off_t>(audio.bytes + static_cast<unsigned long long>(audio.pregapSectors) * 2352);
    }
    const std::unique_ptr<burn_write_opts, OptionsDeleter> options(burn_write_opts_new(drive.Get()));
    burn_write_opts_set_perform_opc(options.get(), 0);
    burn_write_opts_set_underrun_proof(options.get(), 1);
    burn_write_opts_set_write_type(options.get(), BURN_WRITE_SAO, BURN_BLOCK_SAO);
    std::string packs = cdText;
    if (!packs.empty()
        && burn_write_opts_set_leadin_text(
               options.get(), reinterpret_cast<unsigned char*>(packs.data()), static_cast<int>(packs.size() / 18), 0)
            <= 0) {
        reason = "libburn did not take the disc's CD-TEXT";
        return -1;
    }
    if (const off_t room = burn_disc_available_space(drive.Get(), options.get()); room < bytes) {
        reason = "the disc has room for " + std::to_string(room) + " bytes, the tracks take " + std::to_string(bytes);
        return -1;
    }
    char reasons[BURN_REASONS_LEN] = {};
    if (burn_precheck_write(options.get(), disc.get(), reasons, 0) <= 0) {
        reason = std::string("the disc cannot be written: ") + reasons;
        return -1;
    }
    if (!Write(drive.Get(), options.get(), disc.get(), progress, stop, reason)) {
        return -1;
    }
    drive.EjectWhenReleased();
    return 0;
}
