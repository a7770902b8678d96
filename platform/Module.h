#pragma once

#include <string>

// Parts of the program that need large libraries (the window system, the audio codecs) live in
// modules of their own beside the program (in the build folder) or in the program's library folder
// (installed), loaded only when they are wanted: a run that needs neither starts without them.
namespace platform::Module {

// The entry point of the named module, loaded once; null with the reason in why when it cannot be
// had.
void* Entry(const std::string& moduleName, const char* entryName, std::string& why);

} // namespace platform::Module
