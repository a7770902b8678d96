#pragma once

#include <string>

// A small FAT file system, as on a music player or a USB stick, mounted on a folder for one test
// through the FUSE driver fusefat, in the test process's private mount namespace. FAT has no
// unnamed files and no permission bits. Where fusefat, mkfs.vfat or mounting is missing, Mounted()
// is false and the test skips.
class FatMount
{
public:
    FatMount(const std::string& image, const std::string& folder);
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool Mounted() const { return m_mounted; }

private:
    std::string m_folder;
    bool m_mounted = false;
};
