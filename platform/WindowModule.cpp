/*
 * Looks up the window's entry function in a module at run time and passes the program's arguments
 * on; its result is returned as it is.
 */
#include "WindowModule.h"

#include <iostream>

#include "Module.h"

namespace platform::WindowModule {

int Run(int argc, char** argv, const std::optional<std::string>& playlist)
{
    std::string why;
    using EntryPoint = int (*)(int, char**, const char*);
    const auto entry = reinterpret_cast<EntryPoint>(Module::Entry("zobrel-window.so", "ZobrelWindowMain", why));
    if (entry == nullptr) {
        std::cerr << "zobrel: the window cannot be opened: " << why
                  << ". 'zobrel --headless PLAYLIST' works without it.\n";
        return 1;
    }
    // A null pointer tells "no playlist" apart from an empty name.
    return entry(argc, argv, playlist ? playlist->c_str() : nullptr);
}

} // namespace platform::WindowModule
