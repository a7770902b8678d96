#pragma once

#include <memory>
#include <string>

namespace platform {

// Copies files with their content, permission bits and modification time, overwriting an existing
// destination. The copy is written to a temporary file in the destination folder and renamed into
// place, so a failed or interrupted copy never leaves a partial file under the final name.
// The bytes move by the cheapest means the file systems offer: a clone, then the kernel's
// copy_file_range, then plain reads and writes. One copier serves a whole job and keeps what it
// learnt about the file systems and its buffer from one copy to the next.
class FileCopier
{
public:
    FileCopier();
    ~FileCopier();
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    // 0 on success, else the system's error number (ENOSPC when the destination's disk is full).
    int Copy(const std::string& source, const std::string& destination);

private:
    int CopyContent(
        int sourceFd, int destinationFd, unsigned long long sourceDevice, unsigned long long destinationDevice);
    int CopyByKernel(int sourceFd, int destinationFd, bool& unsupported);
    int CopyByReadWrite(int sourceFd, int destinationFd);

    unsigned long long m_noCloneSource = ~0ULL;
    unsigned long long m_noCloneDestination = ~0ULL;
    bool m_kernelCopyUnsupported = false;
    std::unique_ptr<char[]> m_buffer;
};

} // namespace platform
