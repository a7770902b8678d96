#include "WindowModule.h"

#include <dlfcn.h>
#include <iostream>

#include "FileSystem.h"

#ifndef ZOBREL_MODULE_DIR
#define ZOBREL_MODULE_DIR "../lib/zobrel"
#endif

namespace platform::WindowModule {

namespace {

constexpr const char* kModuleName = "zobrel-window.so";
constexpr const char* kEntryName = "ZobrelWindowMain";

// Beside the program first (a build), then where an installation puts it relative to the program,
// so that an unpacked or relocated installation finds its own module, never another one.
void* OpenModule(std::string& why)
{
    const std::string executable = ExecutablePath();
    const std::string folder = executable.substr(0, executable.rfind('/') + 1);
    for (const std::string& candidate : {folder + kModuleName, folder + ZOBREL_MODULE_DIR "/" + kModuleName}) {
        if (!IsRegularFile(candidate)) {
            continue;
        }
        if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return module;
        }
        why = ::dlerror();
        return nullptr;
    }
    why = std::string("no ") + kModuleName + " beside " + executable + " or in " + folder + ZOBREL_MODULE_DIR;
    return nullptr;
}

} // namespace

int Run(int argc, char** argv, const std::optional<std::string>& playlist)
{
    std::string why;
    void* module = OpenModule(why);
    using Entry = int (*)(int, char**, const char*);
    const auto entry = module != nullptr ? reinterpret_cast<Entry>(::dlsym(module, kEntryName)) : nullptr;
    if (entry == nullptr) {
        std::cerr << "zobrel: the window cannot be opened: " << (module != nullptr ? ::dlerror() : why)
                  << ". 'zobrel --headless PLAYLIST' works without it.\n";
        return 1;
    }
    return entry(argc, argv, playlist ? playlist->c_str() : nullptr);
}

} // namespace platform::WindowModule
