/*
 * Finds which mount holds a path and what allocation unit its volume uses. Holding scans the
 * kernel's mount list and returns a Mount, whose source ClusterSize then opens to read the boot
 * sector, so that call needs read access to the device or image. MountIdOf works apart from both,
 * asking the kernel about an open descriptor. No state is kept between calls, and failures come
 * back as an empty optional.
 */
#include "MountTable.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Mount points in /proc/self/mountinfo write blanks and a few more characters as "\ooo".
std::string Unescaped(const std::string& field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within one byte: "\040" gives 0 * 64 + 4 * 8
        // + 0 = 32, a blank.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3') {
            out += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        } else {
            out += field[i];
        }
    }
    return out;
}

// The character after the prefix must be a slash, or "/mnt/a" would claim "/mnt/ab"; "/" already
// ends in its slash.
bool IsMountPointOf(const std::string& mountPoint, const std::string& path)
{
    return path.starts_with(mountPoint)
        && (mountPoint == "/" || path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

unsigned ReadLittleEndian16(const unsigned char* bytes)
{
    return bytes[0] | (bytes[1] << 8);
}

} // namespace

std::optional<MountTable::Mount> MountTable::Holding(const std::string& canonicalPath)
{
    std::ifstream table("/proc/self/mountinfo");
    std::optional<Mount> best;
    std::string line;
    while (std::getline(table, line)) {
        // id parent major:minor root mount-point options [optional fields] - type source options
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, field;
        fields >> id >> parent >> device >> root >> mountPoint;
        // The number of optional fields varies, so only the "-" tells where the type begins.
        while (fields >> field && field != "-") {
        }
        Mount mount;
        fields >> mount.type >> mount.source;
        mount.mountPoint = Unescaped(mountPoint);
        mount.source = Unescaped(mount.source);
        // All matches are prefixes of one path, so the longer is the deeper; >= lets a later mount
        // on the same point replace the one it covers.
        if (IsMountPointOf(mount.mountPoint, canonicalPath)
            && (!best || mount.mountPoint.size() >= best->mountPoint.size())) {
            best = std::move(mount);
        }
    }
    return best;
}

// Bytes per sector at offset 11 and sectors per cluster at 13 in FAT and NTFS; exFAT keeps both as
// powers of two at 108 and 109, behind its name at offset 3.
std::optional<unsigned long long> MountTable::ClusterSize(const Mount& mount)
{
    if (mount.source.empty() || mount.source.front() != '/') {
        return std::nullopt;
    }
    const int fd = ::open(mount.source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    unsigned char sector[512] = {};
    const ssize_t n = ::pread(fd, sector, sizeof sector, 0);
    ::close(fd);
    if (n != static_cast<ssize_t>(sizeof sector) || sector[510] != 0x55 || sector[511] != 0xAA) {
        return std::nullopt;
    }
    unsigned long long cluster = 0;
    // Shifts of 9 to 12 mean sectors of 512 to 4096 bytes. With 9 and 6 the cluster is 1 << 15 =
    // 32768 bytes; the largest sum, 37, needs the 64-bit one.
    if (std::string_view(reinterpret_cast<const char*>(sector) + 3, 8) == "EXFAT   ") {
        if (sector[108] < 9 || sector[108] > 12 || sector[109] > 25) {
            return std::nullopt;
        }
        cluster = 1ULL << (sector[108] + sector[109]);
    } else {
        const unsigned bytesPerSector = ReadLittleEndian16(sector + 11);
        const unsigned sectorsPerCluster = sector[13];
        if (bytesPerSector < 512 || bytesPerSector > 4096 || sectorsPerCluster == 0) {
            return std::nullopt;
        }
        cluster = static_cast<unsigned long long>(bytesPerSector) * sectorsPerCluster;
    }
    return cluster;
}

std::optional<unsigned long long> MountTable::MountIdOf(int folderFd)
{
#ifdef STATX_MNT_ID
    struct statx info = {};
    // A kernel that does not know this field can still succeed, so the returned mask has to
    // confirm it.
    if (::statx(folderFd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &info) == 0
        && (info.stx_mask & STATX_MNT_ID) != 0) {
        return info.stx_mnt_id;
    }
#else
    (void)folderFd;
#endif
    return std::nullopt;
}

} // namespace platform
