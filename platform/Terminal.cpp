#include "Terminal.h"

#include <sys/ioctl.h>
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
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

} // namespace platform
