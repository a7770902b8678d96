/*
 * Builds and mounts a FAT image with shell commands, judging each by its exit status, and takes
 * the mount away on destruction.
 */
#include "FatMount.h"

#include <cstdlib>
#include <sys/mount.h>

#include "TmpfsMount.h"

FatMount::FatMount(const std::string& image, const std::string& folder, bool makeImage)
    : m_folder(folder)
{
    if (!TmpfsMount::EnterPrivateMountNamespace()) {
        return;
    }
    const std::string mount = "fusefat -o rw+ '" + image + "' '" + folder + "' > /dev/null 2>&1";
    m_mounted = (!makeImage || MakeImage(image)) && std::system(mount.c_str()) == 0;
}

bool FatMount::MakeImage(const std::string& image)
{
    const std::string make = "mkfs.vfat -C '" + image + "' 8192 > /dev/null 2>&1";
    return std::system(make.c_str()) == 0;
}

FatMount::~FatMount()
{
    // MNT_DETACH removes the folder's mount at once, even if files on it are still open.
    if (m_mounted) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
}
