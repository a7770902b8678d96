#pragma once

#include <memory>
#include <string>

namespace platform {

// Reads copies back from the device they were written to and compares them with their songs, as
// burning programs do: it finds a failing stick, and a fake-capacity one that keeps only the last
// data written to an address. The copy's cached pages are dropped first, so that what is compared is
// what the device gives back, not what the kernel still remembers writing.
class CopyVerifier
{
public:
    CopyVerifier();
    ~CopyVerifier();
    CopyVerifier(const CopyVerifier&) = delete;
    CopyVerifier& operator=(const CopyVerifier&) = delete;

    // 0 when the copy holds exactly the song's bytes, kCopyDiffers (FileError.h) when it does not,
    // else the system's error number (EINTR when an interruption was requested meanwhile).
    int Verify(const std::string& song, const std::string& copy);

    // The same for a song whose copy stands inside a larger file (a disc image) from offset on,
    // size bytes of it; the song must be that size. The file's cached pages there are dropped first.
    int VerifyWithin(
        const std::string& song, const std::string& file, unsigned long long offset, unsigned long long size);

private:
    int Compare(int songFd, int copyFd);
    int CompareBytes(int songFd, int copyFd, unsigned long long size);

    std::unique_ptr<char[]> m_songBuffer;
    std::unique_ptr<char[]> m_copyBuffer;
};

} // namespace platform
