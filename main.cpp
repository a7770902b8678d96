#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "cli/HeadlessFrontEnd.h"
#include "platform/FileSystem.h"
#include "platform/Terminal.h"
#include "platform/WindowModule.h"

// Chooses the front end: the headless one for --headless (and for --help, --version and --check,
// which need no display), the window for no arguments or one playlist (as "Open with" passes it).
int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool headless = !arguments.empty() && arguments.front() == "--headless";
    const bool informational = arguments.size() == 1
        && (arguments.front() == "--help" || arguments.front() == "-h" || arguments.front() == "--version");
    const bool checking = !arguments.empty() && arguments.front() == "--check";
    if (headless || informational || checking) {
        if (headless) {
            arguments.erase(arguments.begin());
        }
        const HeadlessFrontEnd::Streams streams {std::cin, std::cout, std::cerr, platform::StandardInputIsTerminal(),
            platform::StandardErrorTerminalWidth(), platform::StandardOutputIsStandardError()};
        return HeadlessFrontEnd::Run(arguments, streams);
    }
    if (arguments.size() > 1 || (arguments.size() == 1 && arguments.front().starts_with("-"))) {
        std::cerr << "zobrel: give one playlist, or --headless with its options.\n"
                  << "Try 'zobrel --help'.\n";
        return HeadlessFrontEnd::kUsageError;
    }
    std::optional<std::string> playlist;
    if (!arguments.empty()) {
        playlist = platform::AbsolutePath(arguments.front());
    }
    return platform::WindowModule::Run(argc, argv, playlist);
}
