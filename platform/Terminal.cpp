/*
 * Asks the system about the standard streams through their descriptors, keeping no state.
 */
#include "Terminal.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

bool StandardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

int StandardErrorTerminalWidth()
{
    if (::isatty(STDERR_FILENO) != 1) {
        return 0;
    }
    winsize size = {};
    // A terminal that reports no width counts as 80 columns, since 0 means no terminal.
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

bool StandardOutputIsStandardError()
{
    struct stat out = {};
    struct stat err = {};
    // Inode numbers are unique only within one device.
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev
        && out.st_ino == err.st_ino;
}

} // namespace platform
