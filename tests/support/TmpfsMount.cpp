#include "TmpfsMount.h"

#include <sched.h>
#include <sys/mount.h>

bool TmpfsMount::EnterPrivateMountNamespace()
{
    static const bool entered
        = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return entered;
}

TmpfsMount::TmpfsMount(const std::string& folder, size_t sizeInBytes, bool readOnly)
    : m_folder(folder)
{
    const std::string options = "size=" + std::to_string(sizeInBytes);
    m_mounted = EnterPrivateMountNamespace()
        && ::mount("tmpfs", folder.c_str(), "tmpfs", readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

TmpfsMount::~TmpfsMount()
{
    if (m_mounted) {
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
}
