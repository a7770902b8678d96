/*
 * Compares two files byte for byte by filling a pair of equally sized buffers in step from two
 * open descriptors. Both public methods first open the files and check type and size through the
 * descriptors, so that what is checked is what is read, then ask for cached pages to be dropped
 * and hand over to a loop. One loop runs to the end of both files, the other for a given number of
 * bytes. The buffers belong to the object and are overwritten by each call, so two threads must
 * not share one object.
 */
#include "CopyVerifier.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FdGuard.h"
#include "FileError.h"
#include "Interruption.h"

namespace platform {

namespace {

constexpr size_t kBufferSize = 1 << 20;

// Reads up to size bytes, as many as the file has; the count, or -1 with errno set.
ssize_t ReadFull(int fd, char* buffer, size_t size)
{
    // A read may return less than asked before the end of a file, and only 0 means the end;
    // without this loop, equal files could give different counts and seem to differ.
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, buffer + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

} // namespace

CopyVerifier::CopyVerifier()
    : m_songBuffer(std::make_unique_for_overwrite<char[]>(kBufferSize))
    , m_copyBuffer(std::make_unique_for_overwrite<char[]>(kBufferSize))
{ }

CopyVerifier::~CopyVerifier() = default;

int CopyVerifier::Verify(const std::string& song, const std::string& copy)
{
    // A symbolic link standing in the copy's place fails here with ELOOP instead of having its
    // target compared.
    const FdGuard copyFd(::open(copy.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (copyFd.Get() < 0) {
        return errno;
    }
    // Without O_NONBLOCK, opening a FIFO would wait for a writer; this way it opens and the
    // S_ISREG check below turns it down.
    const FdGuard songFd(::open(song.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (songFd.Get() < 0) {
        return errno;
    }
    struct stat songInfo = {};
    struct stat copyInfo = {};
    if (::fstat(songFd.Get(), &songInfo) != 0 || ::fstat(copyFd.Get(), &copyInfo) != 0) {
        return errno;
    }
    if (!S_ISREG(songInfo.st_mode) || !S_ISREG(copyInfo.st_mode) || songInfo.st_size != copyInfo.st_size) {
        return kCopyDiffers;
    }
    // The copy was flushed, so its pages are clean and can all be dropped.
    ::posix_fadvise(copyFd.Get(), 0, 0, POSIX_FADV_DONTNEED);
    return Compare(songFd.Get(), copyFd.Get());
}

int CopyVerifier::VerifyWithin(
    const std::string& song, const std::string& file, unsigned long long offset, unsigned long long size)
{
    const FdGuard fileFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    const FdGuard songFd(::open(song.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fileFd.Get() < 0 || songFd.Get() < 0) {
        return errno;
    }
    struct stat songInfo = {};
    struct stat fileInfo = {};
    if (::fstat(songFd.Get(), &songInfo) != 0 || ::fstat(fileFd.Get(), &fileInfo) != 0) {
        return errno;
    }
    if (!S_ISREG(songInfo.st_mode) || static_cast<unsigned long long>(songInfo.st_size) != size
        || static_cast<unsigned long long>(fileInfo.st_size) < offset + size) {
        return kCopyDiffers;
    }
    ::posix_fadvise(fileFd.Get(), static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_DONTNEED);
    // CompareBytes reads from the descriptor's current position and knows no offset, so the
    // position must be set first.
    if (::lseek(fileFd.Get(), static_cast<off_t>(offset), SEEK_SET) < 0) {
        return errno;
    }
    return CompareBytes(songFd.Get(), fileFd.Get(), size);
}

// The next size bytes of both files, which must both have them.
int CopyVerifier::CompareBytes(int songFd, int copyFd, unsigned long long size)
{
    while (size > 0) {
        if (Interruption::Requested()) {
            return EINTR;
        }
        // With 2.5 MiB to compare, the rounds take 1 MiB, 1 MiB and 512 KiB.
        const auto wanted = static_cast<size_t>(std::min<unsigned long long>(size, kBufferSize));
        const ssize_t songBytes = ReadFull(songFd, m_songBuffer.get(), wanted);
        const ssize_t copyBytes = songBytes < 0 ? 0 : ReadFull(copyFd, m_copyBuffer.get(), wanted);
        if (songBytes < 0 || copyBytes < 0) {
            return errno;
        }
        if (static_cast<size_t>(songBytes) != wanted || static_cast<size_t>(copyBytes) != wanted
            || std::memcmp(m_songBuffer.get(), m_copyBuffer.get(), wanted) != 0) {
            return kCopyDiffers;
        }
        size -= wanted;
    }
    return 0;
}

int CopyVerifier::Compare(int songFd, int copyFd)
{
    for (;;) {
        if (Interruption::Requested()) {
            return EINTR;
        }
        const ssize_t songBytes = ReadFull(songFd, m_songBuffer.get(), kBufferSize);
        // After a failed song read the copy is not read, so errno still holds the song's error.
        const ssize_t copyBytes = songBytes < 0 ? 0 : ReadFull(copyFd, m_copyBuffer.get(), kBufferSize);
        if (songBytes < 0 || copyBytes < 0) {
            return errno;
        }
        if (songBytes != copyBytes || std::memcmp(m_songBuffer.get(), m_copyBuffer.get(), songBytes) != 0) {
            return kCopyDiffers;
        }
        // The counts are equal here, so both files have ended; two empty files match in the first
        // round.
        if (songBytes == 0) {
            return 0;
        }
    }
}

} // namespace platform
