#include "FolderLock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FileSystem.h"

namespace platform {

namespace {

// The folder's canonical path, also where it does not exist yet: its nearest existing parent
// resolved, the rest as written.
std::string CanonicalKey(const std::string& folder)
{
    const std::string absolute = WithoutTrailingSeparators(AbsolutePath(folder));
    const std::string existing = WithoutTrailingSeparators(NearestExisting(absolute));
    const std::string canonical = CanonicalPath(existing);
    if (canonical.empty()) {
        return absolute;
    }
    return canonical + absolute.substr(std::min(existing.size(), absolute.size()));
}

// A folder only this user can write: $XDG_RUNTIME_DIR, else one of our own under /tmp, taken only
// when it is a real folder of this user that nobody else may write.
std::string LockFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/') {
        if (IsDirectory(runtime)) {
            return runtime;
        }
    }
    const std::string folder = "/tmp/zobrel-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat info = {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()
        || (info.st_mode & 0077) != 0) {
        return {};
    }
    return folder;
}

// FNV-1a: a stable name for the key, whatever its length and bytes.
std::string HashName(const std::string& key)
{
    unsigned long long hash = 14695981039346656037ULL;
    for (const char c : key) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char name[40];
    std::snprintf(name, sizeof name, "zobrel-%016llx.lock", hash);
    return name;
}

} // namespace

FolderLock::FolderLock(const std::string& folder)
{
    const std::string lockFolder = LockFolder();
    if (lockFolder.empty()) {
        return;
    }
    const std::string path = lockFolder + '/' + HashName(CanonicalKey(folder));
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        return;
    }
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        m_busy = errno == EWOULDBLOCK;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
}

// The lock file stays: removing it could let a second job lock a new file while a third still
// holds the old one.
FolderLock::~FolderLock()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

} // namespace platform
