#include "ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileError.h"

namespace platform {

// Opened without blocking so that a FIFO given as a playlist cannot hang the job; anything but a
// regular file is refused, since the reader may read it twice.
ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : m_path(path)
{
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        throw FileError(path, errno);
    }
    struct stat info = {};
    if (::fstat(m_fd, &info) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw FileError(path, error);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(m_fd);
        if (S_ISDIR(info.st_mode)) {
            throw FileError(path, EISDIR);
        }
        throw FileError(path, "not a regular file");
    }
    m_size = static_cast<size_t>(info.st_size);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ReadOnlyFile::~ReadOnlyFile()
{
    ::close(m_fd);
}

size_t ReadOnlyFile::Read(char* buffer, size_t size)
{
    size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(m_fd, buffer + total, size - total);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError(m_path, errno);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<size_t>(n);
    }
    return total;
}

void ReadOnlyFile::Rewind()
{
    if (::lseek(m_fd, 0, SEEK_SET) < 0) {
        throw FileError(m_path, errno);
    }
}

} // namespace platform
