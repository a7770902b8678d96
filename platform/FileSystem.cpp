#include "FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <signal.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

#include "FdGuard.h"
#include "FileError.h"
#include "FileRange.h"
#include "MountTable.h"
#include "NamePolicy.h"
#include "ReadOnlyFile.h"

namespace platform {

namespace {

// Reads errno, so the system call has to be the argument itself, with nothing run between the two
// that could change errno.
int ResultOf(int returnValue)
{
    return returnValue == 0 ? 0 : errno;
}

} // namespace

bool Exists(const std::string& path)
{
    // Follows links, so a link whose target is gone counts as missing here, while KindOf still
    // reports it as a link.
    return ::access(path.c_str(), F_OK) == 0;
}

bool IsDirectory(const std::string& path)
{
    struct stat info = {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const std::string& path)
{
    return RegularFile(path).has_value();
}

SourceFile SourceFileOf(const struct stat& info)
{
    // The mask keeps the nine permission bits and drops set-user-ID, set-group-ID and sticky.
    return SourceFile {static_cast<unsigned long long>(info.st_size), static_cast<unsigned>(info.st_mode & 0777),
        info.st_mtim, static_cast<unsigned long long>(info.st_dev)};
}

std::optional<SourceFile> RegularFile(const std::string& path)
{
    // The link itself first: for a file that is no link, one look tells both.
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Remembered now, because the stat on the next line overwrites info with the target's data.
    const bool throughLink = S_ISLNK(info.st_mode);
    if ((throughLink && ::stat(path.c_str(), &info) != 0) || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    SourceFile file = SourceFileOf(info);
    file.throughLink = throughLink;
    return file;
}

int OpensForReading(const std::string& path)
{
    // Non-blocking, so that a FIFO is told apart instead of waited on.
    const FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info = {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0) {
        return errno;
    }
    // A folder opens for reading without an error, so its mode has to tell it apart.
    return S_ISDIR(info.st_mode) ? EISDIR : S_ISREG(info.st_mode) ? 0 : kNotARegularFile;
}

std::optional<SourceFile> RegularFileItself(const std::string& path)
{
    struct stat info = {};
    // Unlike RegularFile, a link to a regular file gives nothing here, because lstat describes the
    // link and not its target.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return SourceFileOf(info);
}

std::string NearestExisting(const std::string& path)
{
    std::string existing = AbsolutePath(path);
    while (existing.size() > 1 && !Exists(existing)) {
        // Cuts the last component but keeps the slash before it; the search starts at size - 2 to
        // step over a slash left by the round before. "/a/b/c" becomes "/a/b/", then "/a/", then
        // "/", where the size check ends the loop.
        existing = existing.substr(0, existing.find_last_of('/', existing.size() - 2) + 1);
    }
    return existing;
}

std::optional<FreeSpace> FreeSpaceFor(const std::string& folder)
{
    const std::string existing = NearestExisting(folder);
    struct statvfs info = {};
    // Some FUSE drivers report no size at all: their room is unknown, not zero.
    if (::statvfs(existing.c_str(), &info) != 0 || info.f_blocks == 0) {
        return std::nullopt;
    }
    const unsigned long long block = info.f_frsize != 0 ? info.f_frsize : info.f_bsize;
    FreeSpace space {static_cast<unsigned long long>(info.f_bavail) * block, block != 0 ? block : 1,
        static_cast<unsigned long long>(info.f_blocks) * block};
    const std::string canonical = CanonicalPath(existing);
    if (const auto mount = MountTable::Holding(canonical.empty() ? "/" : canonical);
        mount && NamePolicy::IsFatFamily(mount->type)) {
        space.blockSize = std::max(space.blockSize, MountTable::ClusterSize(*mount).value_or(1));
    }
    return space;
}

std::vector<std::string> ListFolder(const std::string& path)
{
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(path.c_str()), ::closedir);
    if (!folder) {
        // A folder that cannot be opened gives the same empty list as an empty one.
        return names;
    }
    while (const dirent* entry = ::readdir(folder.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    return names;
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

EntryKind KindOf(const std::string& path)
{
    struct stat info = {};
    const bool trailing = path.size() > 1 && path.back() == '/';
    // With a slash at its end, lstat would follow a link to the folder behind it and the link
    // would go unnoticed, so the slash is taken off first.
    if (::lstat(trailing ? WithoutTrailingSeparators(path).c_str() : path.c_str(), &info) != 0) {
        return EntryKind::kNone;
    }
    return S_ISLNK(info.st_mode) ? EntryKind::kSymbolicLink : EntryKind::kOther;
}

int MakeDirectory(const std::string& path)
{
    return ResultOf(::mkdir(path.c_str(), 0777));
}

int MakeFolderIfMissing(const std::string& path)
{
    const int error = MakeDirectory(path);
    // Looking after the attempt also accepts a folder that something else made in the meantime, or
    // a link to a folder. If a file holds the name, mkdir's EEXIST is returned.
    return error == 0 || IsDirectory(path) ? 0 : error;
}

int RemoveDirectory(const std::string& path)
{
    return ResultOf(::rmdir(path.c_str()));
}

int RemoveFile(const std::string& path)
{
    return ResultOf(::unlink(path.c_str()));
}

int RenameEntry(const std::string& from, const std::string& to)
{
    return ResultOf(::rename(from.c_str(), to.c_str()));
}

int MoveWithoutReplacing(const std::string& from, const std::string& to)
{
    // The kernel checks and renames in one step here, and gives EEXIST if the target name is
    // taken.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // These two mean that the file system or the kernel does not know the flag; other errors are
    // real answers and go back to the caller.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    struct stat info
    {
    };
    // lstat, so that a link with a missing target also counts as holding the name.
    if (::lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    if (errno != ENOENT) {
        return errno;
    }
    return ResultOf(::rename(from.c_str(), to.c_str()));
}

int ProbeName(const std::string& path)
{
    // Tries the name by creating an empty file. O_EXCL makes sure that the file removed below is
    // the one made here and not one that already stood there.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A name already in use is evidently one that the file system accepts.
        return errno == EEXIST ? 0 : errno;
    }
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}

int FlushFile(const std::string& path)
{
    const FdGuard fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) {
        return errno;
    }
    return ResultOf(::fsync(fd.Get()));
}

int SetModified(const std::string& path, const timespec& modified)
{
    const timespec times[2] = {modified, modified};
    // Sets access and modification time alike, and with flags 0 follows a link to its target.
    return ResultOf(::utimensat(AT_FDCWD, path.c_str(), times, 0));
}

int WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        // A write may take fewer bytes than offered, so the rest goes into the next round.
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return 0;
}

int CopyRange(int in, int out, unsigned long long offset, unsigned long long length)
{
    auto from = static_cast<off_t>(offset);
    const auto end = static_cast<off_t>(offset + length);
    bool kernel = true;
    std::vector<char> block;
    while (from < end) {
        const auto wanted = static_cast<size_t>(std::min<off_t>(end - from, 1 << 20));
        if (kernel) {
            // The kernel moves from forward by what it copied, and the null offset makes it write
            // at out's own position and advance that too. Both stay in step, so the fallback below
            // can take over in the middle of a range.
            const ssize_t n = ::copy_file_range(in, &from, out, nullptr, wanted, 0);
            if (n > 0) {
                continue;
            }
            if (n == 0) {
                return EIO; // the song ended before: it changed while copied
            }
            if (errno == EINTR) {
                continue;
            }
            // These errors say that the kernel cannot copy between these two files, not that the
            // data is bad. The flag then stays off for the rest of the range, and the block is
            // allocated only at this point.
            if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
                return errno;
            }
            kernel = false;
            block.resize(1 << 20);
        }
        const ssize_t n = ::pread(in, block.data(), wanted, from);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            return n < 0 ? errno : EIO;
        }
        if (const int error = WriteAll(out, std::string_view(block.data(), static_cast<size_t>(n))); error != 0) {
            return error;
        }
        from += n;
    }
    return 0;
}

namespace {

// length bytes of in from offset, changed on their way, at out's position.
int CopyRangeChanged(int in, int out, unsigned long long offset, unsigned long long length, const ChangeBytes& change)
{
    constexpr size_t kPiece = 1 << 20;
    std::vector<char> block(kPiece);
    size_t held = 0; // bytes at the block's start that change left for the next piece
    auto from = static_cast<off_t>(offset);
    const auto end = static_cast<off_t>(offset + length);
    while (from < end || held > 0) {
        // Keeps at least half a piece of room for reading, or a long held unit would leave little
        // or none. With 600 KiB held in a block of 1 MiB, 424 KiB are free, less than 512 KiB, so
        // the block grows to 2 MiB.
        if (block.size() - held < kPiece / 2) {
            block.resize(block.size() * 2); // a unit larger than half a piece: rare, but kept whole
        }
        const auto wanted = static_cast<size_t>(std::min<off_t>(end - from, static_cast<off_t>(block.size() - held)));
        ssize_t n = 0;
        if (wanted > 0) {
            n = ::pread(in, block.data() + held, wanted, from);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            if (n == 0) {
                return EIO; // the song ended before: it changed while copied
            }
        }
        from += n;
        const size_t size = held + static_cast<size_t>(n);
        const bool more = from < end;
        const size_t done = change(block.data(), size, more);
        if (const int error = WriteAll(out, std::string_view(block.data(), done)); error != 0) {
            return error;
        }
        held = size - done;
        // memmove, because the held bytes may overlap the place they move to.
        std::memmove(block.data(), block.data() + done, held);
        // No further piece will complete what the change still holds, so it is written as it
        // stands.
        if (!more && held > 0) {
            return WriteAll(out, std::string_view(block.data(), held));
        }
    }
    return 0;
}

} // namespace

int WriteFileFromParts(const std::string& path, std::string_view head, const std::string& source,
    unsigned long long offset, unsigned long long length, std::string_view tail)
{
    // The empty change makes the other overload take the plain CopyRange.
    return WriteFileFromParts(path, head, source, offset, length, tail, {});
}

int WriteFileFromParts(const std::string& path, std::string_view head, const std::string& source,
    unsigned long long offset, unsigned long long length, std::string_view tail, const ChangeBytes& change)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    // O_EXCL refuses an existing file, and that return comes before the unlink at the end, so a
    // failure removes only a file made here.
    const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = WriteAll(out, head);
    if (error == 0) {
        error = change ? CopyRangeChanged(in, out, offset, length, change) : CopyRange(in, out, offset, length);
    }
    error = error != 0 ? error : WriteAll(out, tail);
    ::close(in);
    // Some file systems report a failed write only at close, so its result counts, but an earlier
    // error is kept as the cause.
    if (::close(out) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(path.c_str());
    }
    return error;
}

int LevelsBelowMount(const std::string& folder)
{
    std::string path = WithoutTrailingSeparators(AbsolutePath(folder));
    int levels = 0;
    // Folders that do not exist yet count as levels too. With a mount at "/media/stick",
    // "/media/stick/Music/New" takes two steps up and gives 2; the root ends the climb in any
    // case.
    while (path.size() > 1 && (!Exists(path) || !IsMountPoint(path))) {
        path.resize(path.rfind('/') == 0 ? 1 : path.rfind('/'));
        ++levels;
    }
    return levels;
}

// The kernel marks the root of a mount; where it does not, a folder on another device than its
// parent is one.
bool IsMountPoint(const std::string& folder)
{
    const std::string path = WithoutTrailingSeparators(folder);
    struct statx info = {};
    // Links are not followed, so a link that leads to a mount is not itself a mount point.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &info) != 0) {
        return false;
    }
    // The mask tells whether the file system reports this attribute at all; without it, a clear
    // bit would prove nothing.
    if ((info.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (info.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    struct stat own = {};
    struct stat parent = {};
    return ::lstat(path.c_str(), &own) == 0 && ::stat((path + "/..").c_str(), &parent) == 0
        && own.st_dev != parent.st_dev;
}

std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes)
{
    try {
        const ReadOnlyFile file(path);
        std::string content;
        return ReadWholeDescriptor(file.Descriptor(), maxBytes, content) == 0 ? std::optional(std::move(content))
                                                                              : std::nullopt;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

int ReadWholeDescriptor(int fd, size_t maxBytes, std::string& content)
{
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        return errno;
    }
    if (::lseek(fd, 0, SEEK_SET) < 0) {
        return errno;
    }
    content.clear();
    // One buffer at the size the file has, with a byte more to see whether it grew meanwhile.
    size_t chunk = std::min(static_cast<size_t>(std::max<off_t>(info.st_size, 0)), maxBytes) + 1;
    for (;;) {
        const size_t start = content.size();
        content.resize(start + chunk);
        size_t got = 0;
        while (got < chunk) {
            const ssize_t n = ::read(fd, content.data() + start + got, chunk - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                const int error = errno;
                content.clear();
                return error;
            }
            if (n == 0) {
                break;
            }
            got += static_cast<size_t>(n);
        }
        content.resize(start + got);
        if (content.size() > maxBytes) {
            content.clear();
            return EFBIG;
        }
        if (got < chunk) {
            return 0;
        }
        chunk = std::max<size_t>(64 * 1024, content.size());
    }
}

namespace {

int CloseChecked(FdGuard& fd)
{
    // Linux has released the descriptor even when close reports EINTR, so that counts as closed,
    // and a second close could hit a descriptor opened since.
    return ::close(fd.Release()) == 0 || errno == EINTR ? 0 : errno;
}

constexpr std::string_view kReplacementPrefix = "replace-";

// The temporaries in the hidden folder of processes that no longer run (killed while they wrote)
// removed, so that the folder goes again once the file is in place.
void RemoveStaleReplacements(int folderFd, const char* staging)
{
    const int stagingFd = ::openat(folderFd, staging, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = stagingFd < 0 ? nullptr : ::fdopendir(stagingFd);
    if (entries == nullptr) {
        if (stagingFd >= 0) {
            ::close(stagingFd);
        }
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(kReplacementPrefix)) {
            continue;
        }
        const long pid = std::strtol(entry->d_name + kReplacementPrefix.size(), nullptr, 10);
        // A process that runs, or that this one may not signal, is another's at work.
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
            ::unlinkat(stagingFd, entry->d_name, 0);
        }
    }
    ::closedir(entries);
}

// Writes the content to a temporary in the hidden folder beside the path and renames it into
// place; durable: every byte on the disk before the rename, and the rename before the return.
int ReplaceFile(const std::string& path, std::string_view content, bool durable)
{
    // Names relative to the open folder: the folder's path may leave no room for longer ones.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const FdGuard folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.Get() < 0) {
        return errno;
    }
    constexpr const char* kStaging = ".zobrel-partial";
    if (::mkdirat(folderFd.Get(), kStaging, 0700) != 0) {
        if (errno != EEXIST) {
            return errno;
        }
        RemoveStaleReplacements(folderFd.Get(), kStaging);
    }
    const std::string temporary
        = std::string(kStaging) + "/" + std::string(kReplacementPrefix) + std::to_string(::getpid());
    int error = 0;
    {
        FdGuard fd(::openat(folderFd.Get(), temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        error = fd.Get() < 0 ? errno : 0;
        for (size_t written = 0; error == 0 && written < content.size();) {
            const ssize_t put = ::write(fd.Get(), content.data() + written, content.size() - written);
            if (put < 0 && errno != EINTR) {
                error = errno;
            }
            written += put > 0 ? static_cast<size_t>(put) : 0;
        }
        if (error == 0 && durable && ::fsync(fd.Get()) != 0) {
            error = errno;
        }
        if (fd.Get() >= 0) {
            const int closeError = CloseChecked(fd);
            error = error != 0 ? error : closeError;
        }
    }
    if (error == 0 && ::renameat(folderFd.Get(), temporary.c_str(), folderFd.Get(), name.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlinkat(folderFd.Get(), temporary.c_str(), 0);
    }
    ::unlinkat(folderFd.Get(), kStaging, AT_REMOVEDIR);
    if (error == 0 && durable && ::fsync(folderFd.Get()) != 0 && errno != EINVAL) {
        error = errno;
    }
    return error;
}

} // namespace

int ReplaceFileContent(const std::string& path, std::string_view content)
{
    return ReplaceFile(path, content, false);
}

int ReplaceFileDurably(const std::string& path, std::string_view content)
{
    return ReplaceFile(path, content, true);
}

std::string CanonicalPath(const std::string& path)
{
    // realpath with a null buffer allocates a result of any length.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    // An empty string stands for a path that could not be resolved, for example because a
    // component does not exist.
    return resolved ? std::string(resolved.get()) : std::string();
}

std::string ResolvedPath(const std::string& path)
{
    // Paths without "." or ".." components go back unchanged, and so do relative ones.
    const bool dotted = path.find("/./") != std::string::npos || path.find("/../") != std::string::npos
        || path.ends_with("/.") || path.ends_with("/..");
    if (!dotted || !path.starts_with('/')) {
        return path;
    }
    std::string resolved;
    size_t from = 1;
    while (from <= path.size()) {
        const size_t end = std::min(path.find('/', from), path.size());
        const std::string_view part = std::string_view(path).substr(from, end - from);
        from = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // The parent of a link is that of its target, as the kernel sees it. If "/music/link"
            // points to "/data/songs", "/music/link/../a" becomes "/data/a" and not "/music/a".
            // Links that no ".." follows stay in the path as they are.
            if (!resolved.empty() && IsSymbolicLink(resolved)) {
                if (std::string target = CanonicalPath(resolved); !target.empty()) {
                    resolved = target == "/" ? std::string() : std::move(target);
                }
            }
            // The root is held as an empty string, so ".." at the root stays there. Otherwise
            // resolved starts with a slash and rfind finds one.
            resolved.resize(resolved.empty() ? 0 : resolved.rfind('/'));
            continue;
        }
        resolved.append(1, '/').append(part);
    }
    return resolved.empty() ? std::string("/") : resolved;
}

std::string AbsolutePath(const std::string& path)
{
    std::error_code error;
    const auto absolute = std::filesystem::absolute(std::filesystem::path(path), error);
    // Makes the path absolute without resolving links or needing it to exist; on an error the path
    // goes back as it came.
    return error ? path : absolute.string();
}

std::optional<std::string> HomeDirectory()
{
    // An empty HOME is treated like an unset one, and the user database is asked instead.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::string(home);
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        // Copied at once, because getpwuid returns storage that a later call may overwrite.
        return std::string(entry->pw_dir);
    }
    return std::nullopt;
}

std::string ExecutablePath()
{
    std::error_code error;
    // The kernel keeps this link to the running program, so the answer depends neither on argv nor
    // on the current folder.
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

} // namespace platform
