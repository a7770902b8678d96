#pragma once

#include <string>

namespace platform {

// A lock that one job holds on its output folder from before the folder is erased until its
// copies are on the disk, so that a second job on the same folder cannot erase the first one's
// copies. The lock is a file in the user's runtime folder named after the folder's canonical path,
// locked with flock: the system lets it go when the holder ends, even when it is killed.
class FolderLock
{
public:
    explicit FolderLock(const std::string& folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when another job holds the folder. Where no lock can be made at all (no runtime
    // folder), the job goes on unlocked, as before locks existed.
    bool Held() const { return !m_busy; }

private:
    int m_fd = -1;
    bool m_busy = false;
};

} // namespace platform
