#include "FileCopier.h"

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr size_t kBufferSize = 256 * 1024;
// The most copy_file_range is asked for at once; it stops at the end of the file by itself.
constexpr size_t kKernelChunk = size_t {1} << 30;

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

// A temporary name beside the destination: hidden, and unique through mkostemp.
std::string TemporaryTemplate(const std::string& destination)
{
    const size_t slash = destination.rfind('/');
    const std::string_view folder
        = slash == std::string::npos ? std::string_view() : std::string_view(destination).substr(0, slash + 1);
    std::string name(folder);
    name += ".zobrel-partial-XXXXXX";
    return name;
}

bool IsUnsupported(int error)
{
    return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL || error == ENOSYS
        || error == EBADF || error == EPERM;
}

} // namespace

FileCopier::FileCopier() = default;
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

    std::string temporary = TemporaryTemplate(destination);
    FdGuard out(::mkostemp(temporary.data(), O_CLOEXEC));
    if (out.Get() < 0) {
        return errno;
    }
    struct stat destinationInfo = {};
    int error = ::fstat(out.Get(), &destinationInfo) == 0 ? 0 : errno;
    if (error == 0) {
        error = CopyContent(in.Get(), out.Get(), sourceInfo.st_dev, destinationInfo.st_dev);
    }
    if (error == 0 && ::fchmod(out.Get(), sourceInfo.st_mode & 0777) != 0) {
        error = errno;
    }
    const timespec times[2] = {{0, UTIME_NOW}, sourceInfo.st_mtim};
    if (error == 0 && ::futimens(out.Get(), times) != 0) {
        error = errno;
    }
    // close reports late write errors of some file systems (NFS, quotas).
    if (::close(out.Release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), destination.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
    }
    return error;
}

int FileCopier::CopyContent(
    int sourceFd, int destinationFd, unsigned long long sourceDevice, unsigned long long destinationDevice)
{
    const bool cloneKnownUnsupported = sourceDevice == m_noCloneSource && destinationDevice == m_noCloneDestination;
    if (!cloneKnownUnsupported) {
        if (::ioctl(destinationFd, FICLONE, sourceFd) == 0) {
            return 0;
        }
        if (!IsUnsupported(errno)) {
            return errno;
        }
        m_noCloneSource = sourceDevice;
        m_noCloneDestination = destinationDevice;
    }
    if (!m_kernelCopyUnsupported) {
        bool unsupported = false;
        const int error = CopyByKernel(sourceFd, destinationFd, unsupported);
        if (!unsupported) {
            return error;
        }
        m_kernelCopyUnsupported = true;
    }
    return CopyByReadWrite(sourceFd, destinationFd);
}

// copy_file_range until the end of the file. unsupported is set when the kernel refuses before the
// first byte, so that the caller can fall back to reading and writing.
int FileCopier::CopyByKernel(int sourceFd, int destinationFd, bool& unsupported)
{
    bool copiedAny = false;
    for (;;) {
        const ssize_t n = ::copy_file_range(sourceFd, nullptr, destinationFd, nullptr, kKernelChunk, 0);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            unsupported = !copiedAny && IsUnsupported(errno);
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        copiedAny = true;
    }
}

int FileCopier::CopyByReadWrite(int sourceFd, int destinationFd)
{
    if (!m_buffer) {
        m_buffer = std::make_unique<char[]>(kBufferSize);
    }
    for (;;) {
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
