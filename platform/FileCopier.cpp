#include "FileCopier.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Interruption.h"

namespace platform {

namespace {

constexpr size_t kBufferSize = 256 * 1024;
// The most copied at once before the disk is asked to write it: small enough that the disk starts
// early and an interruption is noticed within a moment, large enough that the calls cost nothing
// beside the bytes.
constexpr long long kChunk = 16LL << 20;
// The most that the disk may have been asked to write without our waiting for it.
constexpr long long kWriteBehind = 32LL << 20;
// Copies at least this large are written back as they are made and waited for; smaller ones are
// left to the kernel and the flush at the end.
constexpr long long kWaitedSize = 1LL << 20;
constexpr int kTemporaryNameTries = 100;

// Closes a descriptor when it leaves scope unless released.
class FdGuard
{
public:
    explicit FdGuard(int fd)
        : m_fd(fd)
    { }
    ~FdGuard()
    {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return m_fd; }
    int Release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

bool IsUnsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL || error == ENOSYS
        || error == EBADF || error == EPERM;
}

// What a file system without permission bits answers a change of them.
bool HasNoPermissionBits(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS;
}

unsigned CurrentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

FileCopier::FileCopier()
    : m_umask(CurrentUmask())
    , m_temporaryCounter(std::random_device {}())
{ }

FileCopier::~FileCopier()
{
    Settle();
}

int FileCopier::Copy(const std::string& source, const std::string& destination)
{
    // Non-blocking, so that a FIFO among the songs fails instead of waiting for a writer.
    FdGuard in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.Get() < 0) {
        return errno;
    }
    struct stat sourceInfo = {};
    if (::fstat(in.Get(), &sourceInfo) != 0) {
        return errno;
    }
    if (S_ISDIR(sourceInfo.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(sourceInfo.st_mode)) {
        return EINVAL;
    }
    return CopyFile(in.Get(), destination, SourceFileOf(sourceInfo));
}

int FileCopier::Copy(const std::string& source, const std::string& destination, const SourceFile& known)
{
    FdGuard in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    return in.Get() < 0 ? errno : CopyFile(in.Get(), destination, known);
}

int FileCopier::CopyFile(int sourceFd, const std::string& destination, const SourceFile& source)
{
    // An unnamed file, or where the file system has none, a file under a hidden temporary name.
    std::string temporary;
    int fd = CreateUnnamed(destination, source.mode);
    if (fd < 0 && m_unnamedUnsupported) {
        fd = CreateNamedTemporary(destination, source.mode, temporary);
    }
    if (fd < 0) {
        return errno;
    }
    FdGuard out(fd);
    // Only unnamed files are waited for after the copy returns: a named temporary must be closed
    // before it is renamed on the file systems that have them.
    const bool track = temporary.empty() && static_cast<long long>(source.size) >= kWaitedSize;
    int error = CopyContent(sourceFd, fd, source, track);
    if (error == 0) {
        error = FinishAttributes(fd, source);
    }
    if (error == 0 && temporary.empty()) {
        error = Publish(fd, destination);
    }
    if (error == 0 && track) {
        HandOver(out.Release()); // closed once the disk has what was copied
        return 0;
    }
    Forget(fd);
    // close reports late write errors of some file systems (NFS, quotas). An unnamed file that was
    // never linked goes with it, whatever happened; a named one is renamed into place or removed.
    if (::close(out.Release()) != 0 && error == 0) {
        error = errno;
    }
    if (!temporary.empty()) {
        if (error == 0 && ::rename(temporary.c_str(), destination.c_str()) != 0) {
            error = errno;
        }
        if (error != 0) {
            ::unlink(temporary.c_str());
        }
        ::rmdir(m_stagingFolder.c_str());
    }
    return error;
}

// An unnamed file in the destination's folder, which only appears under a name once it is whole;
// if the program dies before, the file system drops it. -1 with errno set when it cannot be had;
// m_unnamedUnsupported then tells whether the file system lacks unnamed files altogether.
int FileCopier::CreateUnnamed(const std::string& destination, unsigned mode)
{
    if (m_unnamedUnsupported) {
        return -1;
    }
    const size_t slash = destination.rfind('/');
    m_folder.assign(destination, 0, slash == std::string::npos ? 0 : std::max<size_t>(slash, 1));
    const int fd = ::open(m_folder.empty() ? "." : m_folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, mode);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        m_unnamedUnsupported = true;
    }
    return fd;
}

// Gives the unnamed file its final name. Where the name is taken (a song listed twice), the file
// gets a temporary name first and replaces the other by a rename.
int FileCopier::Publish(int fd, const std::string& destination)
{
    const int error = LinkUnnamed(fd, destination);
    if (error != EEXIST) {
        return error;
    }
    std::string temporary;
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        TemporaryNameFor(destination, temporary);
        const int linkError = LinkUnnamed(fd, temporary);
        if (linkError == EEXIST) {
            continue;
        }
        if (linkError != 0) {
            return linkError;
        }
        if (::rename(temporary.c_str(), destination.c_str()) != 0) {
            const int renameError = errno;
            ::unlink(temporary.c_str());
            return renameError;
        }
        return 0;
    }
    return EEXIST;
}

// Links an open unnamed file under a path: directly where the kernel allows it, else through the
// descriptor's entry in /proc.
int FileCopier::LinkUnnamed(int fd, const std::string& path)
{
    if (!m_emptyPathLinkRefused) {
        if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if (errno != ENOENT && errno != EPERM) {
            return errno;
        }
        m_emptyPathLinkRefused = true; // needs a capability on this kernel
    }
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, procPath, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// For file systems without unnamed files: a new file under a temporary name in a hidden folder of
// the destination's folder, from which it is renamed into place and which goes after each copy.
// Renaming across folders only ever adds names to the destination's folder, so on FAT, where
// players play songs in the order of the folder's entries, the copies stand in the order they were
// made (a rename within the folder may move a name into a slot that an earlier name left); and the
// FUSE driver of FAT renames across folders reliably where it does not within one. -1 with errno
// set when no file can be made.
int FileCopier::CreateNamedTemporary(const std::string& destination, unsigned mode, std::string& temporary)
{
    const size_t slash = destination.rfind('/');
    m_stagingFolder.assign(destination, 0, slash == std::string::npos ? 0 : slash + 1).append(".zobrel-partial");
    if (::mkdir(m_stagingFolder.c_str(), 0700) != 0 && errno != EEXIST) {
        return -1;
    }
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
        temporary.assign(m_stagingFolder).append("/").append(std::to_string(m_temporaryCounter++));
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            if (fd < 0) {
                temporary.clear();
            }
            return fd;
        }
    }
    temporary.clear();
    errno = EEXIST;
    return -1;
}

void FileCopier::TemporaryNameFor(const std::string& destination, std::string& temporary)
{
    const size_t slash = destination.rfind('/');
    temporary.assign(destination, 0, slash == std::string::npos ? 0 : slash + 1)
        .append(".zobrel-partial-")
        .append(std::to_string(m_temporaryCounter++));
}

// The song's permission bits (the file was created with them less the umask: only bits the umask
// took away need setting again) and its modification time. File systems without permission bits
// (a FAT-formatted player) refuse the bits; the copy is good all the same.
int FileCopier::FinishAttributes(int fd, const SourceFile& source)
{
    if ((source.mode & m_umask) != 0 && ::fchmod(fd, source.mode) != 0 && !HasNoPermissionBits(errno)) {
        return errno;
    }
    const timespec times[2] = {{0, UTIME_NOW}, source.modified};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

int FileCopier::CopyContent(int sourceFd, int destinationFd, const SourceFile& source, bool track)
{
    if (source.device != m_noCloneDevice) {
        if (::ioctl(destinationFd, FICLONE, sourceFd) == 0) {
            if (m_report) {
                m_report(source.size); // shares the song's blocks: nothing to write
            }
            return 0;
        }
        if (!IsUnsupported(errno)) {
            return errno;
        }
        m_noCloneDevice = source.device;
    }
    if (!m_kernelCopyUnsupported) {
        bool unsupported = false;
        const int error
            = CopyByKernel(sourceFd, destinationFd, static_cast<long long>(source.size), track, unsupported);
        if (!unsupported) {
            return error;
        }
        m_kernelCopyUnsupported = true;
    }
    return CopyByReadWrite(sourceFd, destinationFd, track);
}

// copy_file_range until the size the song had when it was looked at, or its end if it shrank, the
// disk asked to write each chunk as soon as it is copied. unsupported is set when the kernel refuses
// before the first byte, so that the caller can fall back to reading and writing.
int FileCopier::CopyByKernel(int sourceFd, int destinationFd, long long size, bool track, bool& unsupported)
{
    long long copied = 0;
    while (copied < size) {
        if (Interruption::Requested()) {
            return EINTR;
        }
        const ssize_t n = ::copy_file_range(
            sourceFd, nullptr, destinationFd, nullptr, static_cast<size_t>(std::min(size - copied, kChunk)), 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            unsupported = copied == 0 && IsUnsupported(errno);
            return errno;
        }
        if (n == 0) {
            break;
        }
        StartWriting(destinationFd, copied, n, track);
        copied += n;
    }
    return 0;
}

int FileCopier::CopyByReadWrite(int sourceFd, int destinationFd, bool track)
{
    if (!m_buffer) {
        m_buffer = std::make_unique<char[]>(kBufferSize);
    }
    long long copied = 0;
    long long started = 0; // where the range that the disk was not asked to write yet begins
    for (;;) {
        if (Interruption::Requested()) {
            return EINTR;
        }
        const ssize_t n = ::read(sourceFd, m_buffer.get(), kBufferSize);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            if (copied > started) {
                StartWriting(destinationFd, started, copied - started, track);
            }
            return 0;
        }
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(destinationFd, m_buffer.get() + written, static_cast<size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            written += w;
        }
        copied += n;
        if (copied - started >= kChunk) {
            StartWriting(destinationFd, started, copied - started, track);
            started = copied;
        }
    }
}

// Asks the disk to write a range of a large copy now rather than when the kernel gets round to it;
// the range joins the ones in flight, and the oldest are waited for once too much is in flight.
// Small copies are left to the kernel, which writes many of them together far better than one by
// one, and to the flush at the end of the job.
void FileCopier::StartWriting(int fd, long long offset, long long length, bool wait)
{
    if (!wait) {
        if (m_report) {
            m_report(static_cast<unsigned long long>(length));
        }
        return;
    }
    if (!m_writeBackUnsupported && ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) != 0
        && (errno == ESPIPE || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
        m_writeBackUnsupported = true;
    }
    m_inFlight.push_back({fd, offset, length, false});
    m_inFlightBytes += length;
    while (m_inFlightBytes > kWriteBehind && m_inFlight.size() > 1) {
        WaitOldest();
    }
}

// Write errors are not reported here: the flush at the end of the job reports them.
void FileCopier::WaitOldest()
{
    const PendingRange range = m_inFlight.front();
    m_inFlight.pop_front();
    m_inFlightBytes -= range.length;
    if (!m_writeBackUnsupported) {
        ::sync_file_range(range.fd, range.offset, range.length,
            SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    }
    if (m_report) {
        m_report(static_cast<unsigned long long>(range.length));
    }
    const bool lastOfItsFile = std::none_of(
        m_inFlight.begin(), m_inFlight.end(), [&range](const PendingRange& other) { return other.fd == range.fd; });
    if (range.owned && lastOfItsFile) {
        ::close(range.fd);
    }
}

void FileCopier::Settle()
{
    while (!m_inFlight.empty()) {
        WaitOldest();
    }
}

// The copy is done: its descriptor is closed once its ranges have been waited for.
void FileCopier::HandOver(int fd)
{
    bool inFlight = false;
    for (PendingRange& range : m_inFlight) {
        if (range.fd == fd) {
            range.owned = true;
            inFlight = true;
        }
    }
    if (!inFlight) {
        ::close(fd);
    }
}

// A copy that failed: its ranges are no longer waited for, and the caller closes it.
void FileCopier::Forget(int fd)
{
    for (auto range = m_inFlight.begin(); range != m_inFlight.end();) {
        if (range->fd == fd) {
            m_inFlightBytes -= range->length;
            range = m_inFlight.erase(range);
        } else {
            ++range;
        }
    }
}

} // namespace platform
