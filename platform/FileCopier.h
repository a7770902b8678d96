#pragma once

#include <memory>
#include <string>

struct stat;

namespace platform {

// Copies files with their content, permission bits and modification time, overwriting an existing
// destination. The copy is written to an unnamed file in the destination folder and linked under
// its name only once it is whole (where the file system has no unnamed files, to a temporary file in
// a hidden folder beside it, renamed into place), so a failed or interrupted copy never leaves a
// partial file under the final name.
// The bytes move by the cheapest means the file systems offer: a clone, then the kernel's
// copy_file_range, then plain reads and writes. One copier serves one job, whose copies all go to
// one file system; it keeps what it learnt about the file systems, and its buffer, from one copy to
// the next, and makes no more system calls per file than a copy needs.
class FileCopier
{
public:
    FileCopier();
    ~FileCopier();
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    // 0 on success, else the system's error number (ENOSPC when the destination's disk is full,
    // EINTR when an interruption was requested while the copy ran).
    int Copy(const std::string& source, const std::string& destination);

private:
    int CreateUnnamed(const std::string& destination, unsigned mode);
    int Publish(int fd, const std::string& destination);
    int LinkUnnamed(int fd, const std::string& path);
    int CreateNamedTemporary(const std::string& destination, unsigned mode, std::string& temporary);
    void TemporaryNameFor(const std::string& destination, std::string& temporary);
    int FinishAttributes(int fd, const struct stat& sourceInfo);
    int CopyContent(int sourceFd, int destinationFd, unsigned long long sourceDevice, long long size);
    int CopyByKernel(int sourceFd, int destinationFd, long long size, bool& unsupported);
    int CopyByReadWrite(int sourceFd, int destinationFd);

    unsigned m_umask;
    unsigned long long m_temporaryCounter;
    unsigned long long m_noCloneDevice = ~0ULL; // songs from this device cannot be cloned here
    bool m_kernelCopyUnsupported = false;
    bool m_unnamedUnsupported = false;
    bool m_emptyPathLinkRefused = false;
    std::string m_folder;        // the destination's folder, reused from copy to copy
    std::string m_stagingFolder; // where a named temporary waits
    std::unique_ptr<char[]> m_buffer;
};

} // namespace platform
