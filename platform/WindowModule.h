#pragma once

#include <optional>
#include <string>

// The program's window lives in a module of its own beside the program (in the build folder) or in
// the program's library folder (installed), loaded only when the window is wanted: a run without
// a window then starts without the window system's libraries.
namespace platform::WindowModule {

// Loads the module and runs the window; 1 with a message on standard error when it cannot be had.
int Run(int argc, char** argv, const std::optional<std::string>& playlist);

} // namespace platform::WindowModule
