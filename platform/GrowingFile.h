#pragma once

#include <string>
#include <string_view>

namespace platform {

// A new file written from its start to its end: bytes, zeros and whole files appended in turn (a
// file by the kernel where it can), each write checked. It is made where nothing stands; what was
// not closed with Close is removed when it goes, so that no part of it is left under its name.
class GrowingFile
{
public:
    GrowingFile() = default;
    ~GrowingFile();
    GrowingFile(const GrowingFile&) = delete;
    GrowingFile& operator=(const GrowingFile&) = delete;

    // 0, or the error number (EEXIST where a file stands there).
    int Create(const std::string& path);
    const std::string& Path() const { return m_path; }
    unsigned long long Size() const { return m_size; }

    int Append(std::string_view bytes);
    int AppendZeros(unsigned long long count);
    // The whole of the file source.
    int AppendFile(const std::string& source);

    // What was written, on the device: 0 or the error number.
    int Flush();
    // Closed: 0, or the error of the close (the file then goes).
    int Close();

private:
    int m_fd = -1;
    std::string m_path;
    unsigned long long m_size = 0;
};

} // namespace platform
