#pragma once

#include <string>

namespace platform {

// The flush of the file system that holds a folder, watching from the moment it is made: the
// kernel reports to syncfs only the write errors that happened since the folder was opened, so a
// job opens it before its first copy, and the flush then reports every error of the job's writing.
class FileSystemFlush
{
public:
    explicit FileSystemFlush(const std::string& folder);
    ~FileSystemFlush();
    FileSystemFlush(const FileSystemFlush&) = delete;
    FileSystemFlush& operator=(const FileSystemFlush&) = delete;

    // Writes everything cached for the file system to its device; 0, or the error the device
    // reported for anything written since the watch began.
    int Flush();

private:
    int m_fd;
    int m_openError = 0;
};

} // namespace platform
