#pragma once

#include <optional>
#include <string>

// The program with its window: starts the window system, shows the main window until
// "Leave. Now." and, given a playlist, runs the job on it as if it had been dropped.
namespace WindowFrontEnd {

int Run(int argc, char** argv, const std::optional<std::string>& playlist);

} // namespace WindowFrontEnd
