/*
 * Walks a folder tree through open descriptors and gathers its entries in one flat vector.
 * ListTree opens the top folder and takes its device number; ListInto reads a folder to its end,
 * then calls itself for the subfolders it has just appended. What cannot be opened or looked at is
 * skipped without an error, so a short list may also mean a failed read.
 */
#include "FolderTree.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "FdGuard.h"
#include "FileSystem.h"

namespace platform {

namespace {

constexpr int kOpenFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

TreeEntry::Kind KindOf(mode_t mode)
{
    return S_ISREG(mode) ? TreeEntry::Kind::kFile
        : S_ISDIR(mode)  ? TreeEntry::Kind::kFolder
        : S_ISLNK(mode)  ? TreeEntry::Kind::kLink
                         : TreeEntry::Kind::kOther;
}

// The entries of one open folder, appended with their names under prefix; then those of its
// subfolders of the same device.
void ListInto(int folderFd, const std::string& prefix, dev_t device, std::vector<TreeEntry>& entries)
{
    // closedir closes the descriptor the stream was made from; the duplicate leaves folderFd open
    // for the openat calls below.
    DIR* folder = ::fdopendir(::dup(folderFd));
    if (folder == nullptr) {
        return;
    }
    const size_t first = entries.size();
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat info = {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        TreeEntry tree;
        tree.name.assign(prefix).append(name);
        tree.kind = KindOf(info.st_mode);
        tree.size = static_cast<unsigned long long>(info.st_size);
        tree.modified = info.st_mtim;
        tree.ownName = tree.kind == TreeEntry::Kind::kFile && info.st_nlink == 1;
        if (tree.kind == TreeEntry::Kind::kFolder && info.st_dev != device) {
            tree.kind = TreeEntry::Kind::kOther; // a mount point: nothing of it is ours to look at
        }
        entries.push_back(std::move(tree));
    }
    ::closedir(folder);
    const size_t last = entries.size();
    // By index, since the recursion appends to the same vector and may move it; last is fixed
    // beforehand, so entries added by subfolders are not visited again here.
    for (size_t index = first; index < last; ++index) {
        if (entries[index].kind != TreeEntry::Kind::kFolder) {
            continue;
        }
        // openat wants the name within this folder: with prefix "a/", the entry "a/b" is opened as
        // "b".
        const std::string name = entries[index].name.substr(prefix.size());
        const FdGuard sub(::openat(folderFd, name.c_str(), kOpenFolderFlags));
        if (sub.Get() >= 0) {
            ListInto(sub.Get(), entries[index].name + '/', device, entries);
        }
    }
}

} // namespace

std::vector<TreeEntry> ListTree(const std::string& folder)
{
    std::vector<TreeEntry> entries;
    const FdGuard fd(::open(WithoutTrailingSeparators(folder).c_str(), kOpenFolderFlags));
    struct stat info = {};
    if (fd.Get() >= 0 && ::fstat(fd.Get(), &info) == 0) {
        ListInto(fd.Get(), {}, info.st_dev, entries);
    }
    return entries;
}

} // namespace platform
