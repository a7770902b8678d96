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
#include <utility>

#include "FdGuard.h"
#include "FileError.h"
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
constexpr auto kWaitedSize = static_cast<long long>(FileCopier::kWrittenBackSize);

constexpr int kTemporaryNameTries = 100;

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

// copy_file_range until the size the song had when it was opened, each chunk handed to written as
// soon as it is copied; a song that ends before is cut short while copied, and its copy fails.
// unsupported is set when the kernel refuses before the first byte (or copies nothing of it, as
// some file systems answer), so that the caller can fall back to reading and writing.
template <typename Written>
int CopyByKernel(int sourceFd, int destinationFd, long long size, bool& unsupported, Written written)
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
            unsupported = copied == 0;
            return kChangedWhileCopied;
        }
        written(copied, n);
        copied += n;
    }
    return 0;
}

// Reads to the song's end, which must come exactly at the size it had when it was opened, through
// a buffer of kBufferSize bytes; written hears of the ranges written, a chunk at a time.
template <typename Written>
int CopyByReadWrite(int sourceFd, int destinationFd, long long size, char* buffer, Written written)
{
    long long copied = 0;
    long long started = 0; // where the range not yet handed to written begins
    for (;;) {
        if (Interruption::Requested()) {
            return EINTR;
        }
        const ssize_t n = ::read(sourceFd, buffer, kBufferSize);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (n == 0) {
            if (copied > started) {
                written(started, copied - started);
            }
            return copied == size ? 0 : kChangedWhileCopied;
        }
        if (copied + n > size) {
            return kChangedWhileCopied;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(destinationFd, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            done += w;
        }
        copied += n;
        if (copied - started >= kChunk) {
            written(started, copied - started);
            started = copied;
        }
    }
}

// The song opened for copying, and what it is now: 0, or why it cannot be copied. Non-blocking, so
// that a FIFO among the songs fails instead of waiting for a writer; looked at through the opened
// file, not its name, so that what is copied is what was opened, and a song swapped for something
// else since it was found (a FIFO, a device) is refused.
// fd: the opened song, to close, or -1.
int OpenSong(const std::string& source, int& fd, SourceFile& file)
{
    fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return errno;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    if (S_ISDIR(info.st_mode)) {
        return EISDIR;
    }
    if (!S_ISREG(info.st_mode)) {
        return kNotARegularFile;
    }
    file = SourceFileOf(info);
    return 0;
}

} // namespace

FileCopier::FileCopier()
    : m_umask(CurrentUmask())
    , m_temporaryCounter(std::random_device {}())
{ }

FileCopier::~FileCopier()
{
    Settle();
    if (!m_stagingFolder.empty()) {
        ::rmdir(m_stagingFolder.c_str());
    }
}

int FileCopier::Copy(const std::string& source, const std::string& destination, size_t tag)
{
    int sourceFd = -1;
    SourceFile file;
    const int error = OpenSong(source, sourceFd, file);
    const FdGuard in(sourceFd);
    return error != 0 ? error : CopyFile(in.Get(), destination, file, tag);
}

FileCopier::Unnamed FileCopier::MakeUnnamed(const std::string& source, const std::string& folder) const
{
    Unnamed copy;
    if (m_noUnnamedAhead) {
        copy.folderRefused = true;
        return copy;
    }
    int sourceFd = -1;
    copy.error = OpenSong(source, sourceFd, copy.song);
    const FdGuard in(sourceFd);
    if (copy.error != 0) {
        return copy;
    }
    FdGuard out(::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, copy.song.mode));
    if (out.Get() < 0) {
        copy.error = errno;
        copy.folderRefused = true;
        m_noUnnamedAhead = m_noUnnamedAhead || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return copy;
    }
    const auto size = static_cast<long long>(copy.song.size);
    const auto nothing = [](long long, long long) {};
    bool unsupported = false;
    copy.error = CopyByKernel(in.Get(), out.Get(), size, unsupported, nothing);
    if (unsupported) {
        const std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kBufferSize);
        copy.error = CopyByReadWrite(in.Get(), out.Get(), size, buffer.get(), nothing);
    }
    if (copy.error == 0) {
        copy.error = FinishAttributes(out.Get(), copy.song);
    }
    // Asked here, not in its turn: naming it changes neither its size nor its time.
    struct stat made = {};
    if (copy.error == 0) {
        copy.error = ::fstat(out.Get(), &made) == 0 ? 0 : errno;
    }
    if (copy.error == 0) {
        copy.made = SourceFileOf(made);
        copy.fd = out.Release();
    }
    return copy;
}

int FileCopier::Name(Unnamed& copy, const std::string& destination, size_t tag)
{
    if (const int error = Publish(copy.fd, destination); error != 0) {
        return error;
    }
    const int error = ClosePublished(std::exchange(copy.fd, -1), destination, 0);
    if (error == 0 && m_named) {
        m_named(tag, copy.made);
    }
    if (error == 0 && m_reportTaken) {
        m_reportTaken(copy.song.size);
    }
    if (error == 0 && m_report) {
        m_report(copy.song.size);
    }
    return error;
}

void FileCopier::Discard(Unnamed& copy)
{
    if (copy.fd >= 0) {
        ::close(std::exchange(copy.fd, -1));
    }
}

int FileCopier::CopyFile(int sourceFd, const std::string& destination, const SourceFile& source, size_t tag)
{
    // An unnamed file, or where the file system has none, a file under a hidden temporary name.
    std::string temporary;
    int fd = CreateUnnamed(destination, source.mode);
    if (fd < 0 && m_unnamedUnsupported) {
        fd = CreateNamedTemporary(destination, source.mode, temporary);
    }
    if (fd < 0) {
        const int error = errno;
        if (m_unnamedUnsupported) {
            ::rmdir(m_stagingFolder.c_str()); // an empty hidden folder is no trace to leave either
        }
        return error;
    }
    FdGuard out(fd);
    // Large unnamed copies are written back as they are made and named once the disk has them all;
    // small ones are left to the kernel, and a named temporary must be closed before its rename.
    const bool track = temporary.empty() && static_cast<long long>(source.size) >= kWaitedSize;
    m_copyingFd = fd;
    m_copyingError = 0;
    int error = CopyContent(sourceFd, fd, source, track);
    m_copyingFd = -1;
    if (error == 0) {
        error = m_copyingError;
    }
    if (error == 0) {
        error = FinishAttributes(fd, source);
    }
    if (error == 0 && track && InFlight(fd)) {
        m_heldBack.push_back({out.Release(), destination, tag, 0});
        return 0;
    }
    Forget(fd);
    if (temporary.empty()) {
        if (error == 0) {
            error = Publish(fd, destination);
        }
        if (error == 0) {
            error = ReportNamed(fd, destination, tag);
        }
        return ClosePublished(out.Release(), destination, error);
    }
    // close reports late write errors of some file systems (NFS, quotas), so it comes before the
    // rename that names the copy.
    if (::close(out.Release()) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(temporary.c_str(), destination.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        return error;
    }
    // Some drivers give a file the time of its move: the copy is asked for under its name.
    return ReportNamed(-1, destination, tag);
}

// Tells who listens what the named copy holds, asked of its descriptor, or without one, of its
// name. A copy that cannot be asked is taken back: nobody could tell it from another file.
int FileCopier::ReportNamed(int fd, const std::string& destination, size_t tag)
{
    if (!m_named) {
        return 0;
    }
    struct stat info = {};
    const int error = (fd >= 0 ? ::fstat(fd, &info) : ::lstat(destination.c_str(), &info)) != 0 ? errno
        : S_ISREG(info.st_mode)                                                                 ? 0
                                                                                                : kNotARegularFile;
    if (error != 0) {
        ::unlink(destination.c_str());
        return error;
    }
    m_named(tag, SourceFileOf(info));
    return 0;
}

// An unnamed file can only be closed after it got its name. close reports late write errors of
// some file systems (NFS, quotas): a copy whose close fails is taken back under its name.
int FileCopier::ClosePublished(int fd, const std::string& destination, int error)
{
    if (::close(fd) != 0 && error == 0) {
        error = errno;
        ::unlink(destination.c_str());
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
// the destination's folder, from which it is renamed into place. The hidden folder stays until the
// copies move on to another folder: made and removed for each copy, it would leave a free slot
// among the folder's entries before each copy, which a later, shorter name could take.
// Renaming across folders only ever adds names to the destination's folder, so on FAT, where
// players play songs in the order of the folder's entries, the copies stand in the order they were
// made (a rename within the folder may move a name into a slot that an earlier name left); and the
// FUSE driver of FAT renames across folders reliably where it does not within one. -1 with errno
// set when no file can be made.
int FileCopier::CreateNamedTemporary(const std::string& destination, unsigned mode, std::string& temporary)
{
    const size_t slash = destination.rfind('/');
    const std::string_view folder(destination.data(), slash == std::string::npos ? 0 : slash + 1);
    if (!m_stagingFolder.starts_with(folder) || m_stagingFolder.size() != folder.size() + kStagingName.size()) {
        if (!m_stagingFolder.empty()) {
            ::rmdir(m_stagingFolder.c_str()); // the copies of the folder before are all made
        }
        m_stagingFolder.assign(folder).append(kStagingName);
    }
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
int FileCopier::FinishAttributes(int fd, const SourceFile& source) const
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
            if (m_reportTaken) {
                m_reportTaken(source.size);
            }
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
    const auto written
        = [&](long long offset, long long length) { StartWriting(destinationFd, offset, length, track); };
    const auto size = static_cast<long long>(source.size);
    if (!m_kernelCopyUnsupported) {
        bool unsupported = false;
        const int error = CopyByKernel(sourceFd, destinationFd, size, unsupported, written);
        if (!unsupported) {
            return error;
        }
        m_kernelCopyUnsupported = true;
    }
    if (!m_buffer) {
        m_buffer = std::make_unique<char[]>(kBufferSize);
    }
    return CopyByReadWrite(sourceFd, destinationFd, size, m_buffer.get(), written);
}

// Asks the disk to write a range of a large copy now rather than when the kernel gets round to it;
// the range joins the ones in flight, and the oldest are waited for once too much is in flight.
// Small copies are left to the kernel, which writes many of them together far better than one by
// one, and to the flush at the end of the job.
void FileCopier::StartWriting(int fd, long long offset, long long length, bool wait)
{
    if (m_reportTaken) {
        m_reportTaken(static_cast<unsigned long long>(length));
    }
    if (!wait) {
        if (m_report) {
            m_report(static_cast<unsigned long long>(length));
        }
        return;
    }
    if (!m_writeBackUnsupported && ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE) != 0) {
        if (errno == ESPIPE || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            m_writeBackUnsupported = true;
        } else {
            NoteWriteError(fd, errno);
        }
    }
    m_inFlight.push_back({fd, offset, length});
    m_inFlightBytes += length;
    while (m_inFlightBytes > kWriteBehind && m_inFlight.size() > 1) {
        WaitOldest();
    }
}

// An error the disk reports for a range fails the copy it belongs to: the one being made, or one
// held back until its data is written.
void FileCopier::WaitOldest()
{
    const PendingRange range = m_inFlight.front();
    m_inFlight.pop_front();
    m_inFlightBytes -= range.length;
    if (!m_writeBackUnsupported
        && ::sync_file_range(range.fd, range.offset, range.length,
               SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER)
            != 0) {
        NoteWriteError(range.fd, errno);
    }
    if (m_report) {
        m_report(static_cast<unsigned long long>(range.length));
    }
    if (range.fd != m_copyingFd && !InFlight(range.fd)) {
        PublishHeldBack(range.fd);
    }
}

void FileCopier::NoteWriteError(int fd, int error)
{
    if (fd == m_copyingFd) {
        m_copyingError = m_copyingError != 0 ? m_copyingError : error;
        return;
    }
    for (HeldBack& copy : m_heldBack) {
        if (copy.fd == fd && copy.error == 0) {
            copy.error = error;
        }
    }
}

bool FileCopier::InFlight(int fd) const
{
    return std::any_of(
        m_inFlight.begin(), m_inFlight.end(), [fd](const PendingRange& range) { return range.fd == fd; });
}

// The disk has all of a held-back copy: it gets its name now, or goes if the disk failed it.
void FileCopier::PublishHeldBack(int fd)
{
    const auto copy
        = std::find_if(m_heldBack.begin(), m_heldBack.end(), [fd](const HeldBack& held) { return held.fd == fd; });
    if (copy == m_heldBack.end()) {
        return;
    }
    const HeldBack held = std::move(*copy);
    m_heldBack.erase(copy);
    int error = held.error;
    if (error == 0) {
        error = Publish(fd, held.destination);
    }
    if (error == 0) {
        error = ReportNamed(fd, held.destination, held.tag);
    }
    error = ClosePublished(fd, held.destination, error);
    if (error != 0 && m_lateFailure) {
        m_lateFailure(held.tag, error);
    }
}

void FileCopier::Settle()
{
    while (!m_inFlight.empty()) {
        WaitOldest();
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
