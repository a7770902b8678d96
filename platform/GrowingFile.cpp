/*
 * Writes a new file front to back through one descriptor, counting in m_size the bytes of each
 * append that succeeded. Create comes first, then the appends, Flush if the data must be on the
 * device, and Close last. An open descriptor marks the file as unfinished: the destructor then
 * deletes it.
 */
#include "GrowingFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FdGuard.h"
#include "FileRange.h"

namespace platform {

GrowingFile::~GrowingFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(m_path.c_str());
    }
}

int GrowingFile::Create(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return errno;
    }
    m_fd = fd;
    m_path = path;
    m_size = 0;
    return 0;
}

int GrowingFile::Append(std::string_view bytes)
{
    const int error = WriteAll(m_fd, bytes);
    m_size += error == 0 ? bytes.size() : 0;
    return error;
}

int GrowingFile::AppendZeros(unsigned long long count)
{
    static const std::vector<char> kZeros(1 << 16);
    while (count > 0) {
        // At most 65536 bytes go out at a time: a count of 150000 is written as 65536, 65536 and
        // 18928.
        const auto piece = static_cast<size_t>(std::min<unsigned long long>(count, kZeros.size()));
        if (const int error = Append(std::string_view(kZeros.data(), piece)); error != 0) {
            return error;
        }
        count -= piece;
    }
    return 0;
}

int GrowingFile::AppendFile(const std::string& source)
{
    const FdGuard in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info = {};
    if (in.Get() < 0 || ::fstat(in.Get(), &info) != 0) {
        return errno;
    }
    const auto length = static_cast<unsigned long long>(info.st_size);
    const int error = CopyRange(in.Get(), m_fd, 0, length);
    m_size += error == 0 ? length : 0;
    return error;
}

int GrowingFile::Flush()
{
    return ::fdatasync(m_fd) == 0 ? 0 : errno;
}

int GrowingFile::Close()
{
    const int fd = m_fd;
    // Cleared before the close, so that the destructor neither closes the number again nor removes
    // the finished file.
    m_fd = -1;
    // On Linux the descriptor is released even when close reports EINTR, so that counts as closed
    // and is not retried.
    const int error = ::close(fd) == 0 || errno == EINTR ? 0 : errno;
    if (error != 0) {
        ::unlink(m_path.c_str());
    }
    return error;
}

} // namespace platform
