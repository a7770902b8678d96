#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// What clearing a folder left behind.
struct ClearReport
{
    size_t leftCount = 0;    // entries that could not be removed for a reason of their own
    std::string firstLeft;   // the first of them, a full path
    std::string firstReason; // and why

    bool Complete() const { return leftCount == 0; }
};

// Deletes everything inside a folder, then the folder itself unless it is a mount point, the way "rm -rf" does:
// relative to open folder handles, so that a symbolic link, also one swapped in while the clearing runs, is removed as
// a link and what it points to stays untouched. It never leaves the folder's own mount: a mount point inside, also a
// bind mount of a folder of the same file system, is left alone and reported. A read-only file goes like any other; a
// folder without write permission is made writable so that its entries can go. An entry that cannot be removed does not
// stop the clearing.
class DirectoryClearer
{
public:
    // last: an entry of the folder itself that goes after everything else, and only when everything
    // else went (a record of what the folder holds, which must outlive what it lists).
    static ClearReport Clear(const std::string& folder, std::string_view last = {});

private:
    DirectoryClearer(int rootFd, unsigned long long device);
    bool IsOwnMount(int folderFd, unsigned long long device) const;

    void ClearContents(int folderFd, const std::string& folderPath, std::string_view skipped = {});
    void RemoveEntry(int folderFd, const std::string& folderPath, const char* name, unsigned char type);
    void RemoveFolderEntry(int folderFd, const std::string& folderPath, const char* name);
    int UnlinkAt(int folderFd, const char* name, int flags);
    void Record(const std::string& path, const std::string& reason);

    unsigned long long m_device;
    std::optional<unsigned long long> m_mountId; // where the kernel tells mounts apart
    ClearReport m_report;
};

} // namespace platform
