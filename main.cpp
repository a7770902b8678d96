#include <iostream>
#include <string>
#include <vector>

#include "cli/HeadlessFrontEnd.h"
#include "platform/Terminal.h"

// Chooses the front end: the headless one for --headless (and for --help and --version, which
// need no display); the window for everything else.
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool headless = !arguments.empty() && arguments.front() == "--headless";
    if (headless) {
        arguments.erase(arguments.begin());
    }
    const bool informational
        = arguments.size() == 1 && (arguments.front() == "--help" || arguments.front() == "--version");
    if (!headless && !informational) {
        std::cerr << "zobrel: this build has no window yet; use 'zobrel --headless PLAYLIST'.\n"
                  << "Try 'zobrel --headless --help'.\n";
        return HeadlessFrontEnd::kUsageError;
    }
    const HeadlessFrontEnd::Streams streams {
        std::cin, std::cout, std::cerr, platform::StandardInputIsTerminal(), platform::StandardErrorTerminalWidth()};
    return HeadlessFrontEnd::Run(arguments, streams);
}
