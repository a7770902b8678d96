#include "DirectoryClearer.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileError.h"
#include "FileSystem.h"
#include "MountTable.h"

namespace platform {

namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string ChildPath(const std::string& folderPath, const char* name)
{
    return folderPath + '/' + name;
}

// Calls visit with every entry of an open folder but "." and ".."; 0, or why it cannot be listed.
// fdopendir takes over the descriptor it is given, so it gets a copy of ours.
template <typename Visit>
int ForEachEntry(int folderFd, Visit visit)
{
    const int listFd = ::dup(folderFd);
    DIR* listing = listFd < 0 ? nullptr : ::fdopendir(listFd);
    if (listing == nullptr) {
        const int error = errno;
        if (listFd >= 0) {
            ::close(listFd);
        }
        return error;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) {
            continue;
        }
        visit(*entry);
    }
    ::closedir(listing);
    return 0;
}

} // namespace

DirectoryClearer::DirectoryClearer(int rootFd, unsigned long long device)
    : m_device(device)
    , m_mountId(MountTable::MountIdOf(rootFd))
{ }

// A folder belongs to the cleared tree's own mount: same file system, and where the kernel tells
// mounts apart, the same mount (a bind mount of another folder has the same file system).
bool DirectoryClearer::IsOwnMount(int folderFd, unsigned long long device) const
{
    return device == m_device && (!m_mountId || MountTable::MountIdOf(folderFd) == m_mountId);
}

ClearReport DirectoryClearer::Clear(const std::string& folder, std::string_view last)
{
    const std::string path = WithoutTrailingSeparators(folder);
    struct stat info = {};
    if (::lstat(path.c_str(), &info) != 0) {
        ClearReport report;
        if (errno != ENOENT) {
            report = {1, path, ErrorText(errno)};
        }
        return report;
    }
    if (S_ISLNK(info.st_mode)) {
        // The folder is a link: the link goes, the folder it names stays as it is.
        ClearReport report;
        if (::unlink(path.c_str()) != 0) {
            report = {1, path, ErrorText(errno)};
        }
        return report;
    }
    if (!S_ISDIR(info.st_mode)) {
        return {1, path, ErrorText(ENOTDIR)};
    }

    const int fd = ::open(path.c_str(), kOpenFolderFlags);
    if (fd < 0) {
        return {1, path, ErrorText(errno)};
    }
    DirectoryClearer clearer(fd, info.st_dev);
    clearer.ClearContents(fd, path, last);
    if (!last.empty() && clearer.m_report.Complete()) {
        const std::string name(last);
        clearer.RemoveEntry(fd, path, name.c_str(), DT_UNKNOWN);
    }
    ::close(fd);
    // A mount point (a stick's root) cannot go; emptied, it is as good as made afresh.
    if (IsMountPoint(path)) {
        return clearer.m_report;
    }
    if (::rmdir(path.c_str()) != 0 && clearer.m_report.Complete()) {
        clearer.Record(path, ErrorText(errno));
    }
    return clearer.m_report;
}

void DirectoryClearer::ClearContents(int folderFd, const std::string& folderPath, std::string_view skipped)
{
    const int error = ForEachEntry(folderFd, [&](const dirent& entry) {
        if (entry.d_name != skipped) {
            RemoveEntry(folderFd, folderPath, entry.d_name, entry.d_type);
        }
    });
    if (error != 0) {
        Record(folderPath, ErrorText(error));
    }
}

void DirectoryClearer::RemoveEntry(int folderFd, const std::string& folderPath, const char* name, unsigned char type)
{
    if (type == DT_UNKNOWN) {
        struct stat info = {};
        if (::fstatat(folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            type = DT_DIR;
        }
    }
    if (type == DT_DIR) {
        RemoveFolderEntry(folderFd, folderPath, name);
        return;
    }
    if (const int error = UnlinkAt(folderFd, name, 0); error != 0 && error != ENOENT) {
        Record(ChildPath(folderPath, name), ErrorText(error));
    }
}

void DirectoryClearer::RemoveFolderEntry(int folderFd, const std::string& folderPath, const char* name)
{
    const int fd = ::openat(folderFd, name, kOpenFolderFlags);
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP) {
            // Swapped for a file or a link since it was listed: remove whatever stands there now.
            RemoveEntry(folderFd, folderPath, name, DT_REG);
        } else if (errno != ENOENT) {
            Record(ChildPath(folderPath, name), ErrorText(errno));
        }
        return;
    }
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !IsOwnMount(fd, info.st_dev)) {
        ::close(fd);
        Record(ChildPath(folderPath, name), "on another file system (a mount point), left alone");
        return;
    }
    const size_t leftBefore = m_report.leftCount;
    const std::string path = ChildPath(folderPath, name);
    ClearContents(fd, path);
    ::close(fd);
    const int error = UnlinkAt(folderFd, name, AT_REMOVEDIR);
    // A folder that stays only because something inside it stayed is not counted again.
    if (error != 0 && error != ENOENT && m_report.leftCount == leftBefore) {
        Record(path, ErrorText(error));
    }
}

// Removing an entry needs write permission on the folder that holds it; a read-only folder is
// made writable once and the removal tried again.
int DirectoryClearer::UnlinkAt(int folderFd, const char* name, int flags)
{
    if (::unlinkat(folderFd, name, flags) == 0) {
        return 0;
    }
    const int error = errno;
    struct stat info = {};
    if ((error != EACCES && error != EPERM) || ::fstat(folderFd, &info) != 0
        || ::fchmod(folderFd, (info.st_mode & 07777) | S_IRWXU) != 0) {
        return error;
    }
    return ::unlinkat(folderFd, name, flags) == 0 ? 0 : errno;
}

void DirectoryClearer::Record(const std::string& path, const std::string& reason)
{
    if (m_report.leftCount++ == 0) {
        m_report.firstLeft = path;
        m_report.firstReason = reason;
    }
}

} // namespace platform
