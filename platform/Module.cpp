#include "Module.h"

#include <dlfcn.h>

#include "FileSystem.h"

#ifndef ZOBREL_MODULE_DIR
#define ZOBREL_MODULE_DIR "../lib/zobrel"
#endif

namespace platform::Module {

namespace {

// Beside the program first (a build), then where an installation puts it relative to the program,
// so that an unpacked or relocated installation finds its own module, never another one.
void* Open(const std::string& moduleName, std::string& why)
{
    const std::string executable = ExecutablePath();
    const std::string folder = executable.substr(0, executable.rfind('/') + 1);
    for (const std::string& candidate : {folder + moduleName, folder + ZOBREL_MODULE_DIR + '/' + moduleName}) {
        if (!IsRegularFile(candidate)) {
            continue;
        }
        if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            return module;
        }
        why = ::dlerror();
        return nullptr;
    }
    why = "no " + moduleName + " beside " + executable + " or in " + folder + ZOBREL_MODULE_DIR;
    return nullptr;
}

} // namespace

void* Entry(const std::string& moduleName, const char* entryName, std::string& why)
{
    void* module = Open(moduleName, why);
    if (module == nullptr) {
        return nullptr;
    }
    void* entry = ::dlsym(module, entryName);
    if (entry == nullptr) {
        why = ::dlerror();
    }
    return entry;
}

} // namespace platform::Module
