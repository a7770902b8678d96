// The entry of the window's module: the program loads it only when it opens its window, so that a
// run without a window never loads the window system's libraries.

#include <optional>
#include <string>

#include "WindowFrontEnd.h"

extern "C" __attribute__((visibility("default"))) int ZobrelWindowMain(int argc, char** argv, const char* playlist)
{
    return WindowFrontEnd::Run(argc, argv, playlist != nullptr ? std::optional<std::string>(playlist) : std::nullopt);
}
