#pragma once

#include <cstddef>
#include <string>

namespace platform {

// A regular file opened for reading, closed when the object goes. Every failure throws FileError.
class ReadOnlyFile
{
public:
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // Reads up to size bytes; fewer only at the end of the file, 0 at its end.
    size_t Read(char* buffer, size_t size);

    // Moves the read position back to the start of the file.
    void Rewind();

    // The file's size when it was opened; it may grow or shrink while it is read.
    size_t SizeWhenOpened() const { return m_size; }

    // The open descriptor, for a caller that reads it whole (ReadWholeDescriptor).
    int Descriptor() const { return m_fd; }

private:
    std::string m_path;
    int m_fd = -1;
    size_t m_size = 0;
};

} // namespace platform
