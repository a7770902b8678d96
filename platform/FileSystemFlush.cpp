/*
 * Keeps one descriptor on the folder open from constructor to destructor and runs syncfs on it; a
 * failed open is remembered and comes back from each Flush.
 */
#include "FileSystemFlush.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

FileSystemFlush::FileSystemFlush(const std::string& folder)
    : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{
    if (m_fd < 0) {
        m_openError = errno;
    }
}

FileSystemFlush::~FileSystemFlush()
{
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

int FileSystemFlush::Flush()
{
    if (m_fd < 0) {
        return m_openError;
    }
    return ::syncfs(m_fd) == 0 ? 0 : errno;
}

} // namespace platform
