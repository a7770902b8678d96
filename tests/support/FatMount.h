#pragma once

#include <string>

// A small FAT file system, as on a music player or a USB stick, mounted on a folder for one test
// through the FUSE driver fusefat, in the test process's private mount namespace. FAT has no
// unnamed files and no permission bits. Where fusefat, mkfs.vfat or mounting is missing, Mounted()
// is false and the test skips.
class FatMount
{
public:
    // makeImage false: the image exists already (made by MakeImage and filled, say by mcopy).
    FatMount(const std::string& image, const std::string& folder, bool makeImage = true);
    ~FatMount();
    FatMount(const FatMount&) = delete;
    FatMount& operator=(const FatMount&) = delete;

    bool Mounted() const { return m_mounted; }

    // A new empty FAT image of 8 MiB; false where mkfs.vfat is missing.
    static bool MakeImage(const std::string& image);

private:
    std::string m_folder;
    bool m_mounted = false;
};
