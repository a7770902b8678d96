#pragma once

#include <optional>
#include <string>

namespace platform {

// The mounts that the system lists for this process (/proc/self/mountinfo).
class MountTable
{
public:
    struct Mount
    {
        std::string mountPoint;
        std::string type;   // "vfat", "fuseblk", "ext4", ...
        std::string source; // the device or image mounted, as the mount names it
    };

    // The mount that holds a canonical path: the deepest mount point above it, the last mount on
    // a point winning; nothing where the table cannot be read.
    static std::optional<Mount> Holding(const std::string& canonicalPath);

    // The allocation unit of a FAT-family file system, read from the boot sector of the mount's
    // source; nothing where that cannot be read. FUSE drivers of FAT report a block smaller than
    // the cluster, which is what a file really takes.
    static std::optional<unsigned long long> ClusterSize(const Mount& mount);

    // The mount that a folder entry itself belongs to (statx STX_MNT_ID), so that a bind mount of a
    // folder of the same file system is told apart; nothing where the kernel does not say.
    static std::optional<unsigned long long> MountIdOf(int folderFd);
};

} // namespace platform
