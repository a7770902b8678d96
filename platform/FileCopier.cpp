#include "FileCopier.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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
// The most copy_file_range is asked for at once: small enough that an interruption is noticed
// within a moment, large enough that the calls cost nothing beside the bytes.
constexpr long long kKernelChunk = 64LL << 20;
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

FileCopier::~FileCopier() = default;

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

    // An unnamed file, or where the file system has none, a file under a hidden temporary name.
    std::string temporary;
    int fd = CreateUnnamed(destination, sourceInfo.st_mode & 0777);
    if (fd < 0 && m_unnamedUnsupported) {
        fd = CreateNamedTemporary(destination, sourceInfo.st_mode & 0777, temporary);
    }
    if (fd < 0) {
        return errno;
    }
    FdGuard out(fd);
    int error = CopyContent(in.Get(), fd, sourceInfo.st_dev, sourceInfo.st_size);
    if (error == 0) {
        error = FinishAttributes(fd, sourceInfo);
    }
    if (error == 0 && temporary.empty()) {
        error = Publish(fd, destination);
    }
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
int FileCopier::FinishAttributes(int fd, const struct stat& sourceInfo)
{
    const unsigned mode = sourceInfo.st_mode & 0777;
    if ((mode & m_umask) != 0 && ::fchmod(fd, mode) != 0 && !HasNoPermissionBits(errno)) {
        return errno;
    }
    const timespec times[2] = {{0, UTIME_NOW}, sourceInfo.st_mtim};
    return ::futimens(fd, times) == 0 ? 0 : errno;
}

int FileCopier::CopyContent(int sourceFd, int destinationFd, unsigned long long sourceDevice, long long size)
{
    if (sourceDevice != m_noCloneDevice) {
        if (::ioctl(destinationFd, FICLONE, sourceFd) == 0) {
            return 0;
        }
        if (!IsUnsupported(errno)) {
            return errno;
        }
        m_noCloneDevice = sourceDevice;
    }
    if (!m_kernelCopyUnsupported) {
        bool unsupported = false;
        const int error = CopyByKernel(sourceFd, destinationFd, size, unsupported);
        if (!unsupported) {
            return error;
        }
        m_kernelCopyUnsupported = true;
    }
    return CopyByReadWrite(sourceFd, destinationFd);
}

// copy_file_range until the size the song had when it was opened, or its end if it shrank.
// unsupported is set when the kernel refuses before the first byte, so that the caller can fall
// back to reading and writing.
int FileCopier::CopyByKernel(int sourceFd, int destinationFd, long long size, bool& unsupported)
{
    long long copied = 0;
    while (copied < size) {
        if (Interruption::Requested()) {
            return EINTR;
        }
        const ssize_t n = ::copy_file_range(
            sourceFd, nullptr, destinationFd, nullptr, static_cast<size_t>(std::min(size - copied, kKernelChunk)), 0);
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
        copied += n;
    }
    return 0;
}

int FileCopier::CopyByReadWrite(int sourceFd, int destinationFd)
{
    if (!m_buffer) {
        m_buffer = std::make_unique<char[]>(kBufferSize);
    }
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
    }
}

} // namespace platform
