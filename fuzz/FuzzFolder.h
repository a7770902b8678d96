#pragma once

#include <cstdlib>
#include <string>
#include <unistd.h>

// A fresh folder of the fuzz target's own, which also holds its settings, so that no target reads
// or writes the user's.
inline std::string MakeFuzzFolder()
{
    char folder[] = "/tmp/zobrel-fuzz-XXXXXX";
    if (::mkdtemp(folder) == nullptr) {
        std::abort();
    }
    ::setenv("XDG_CONFIG_HOME", folder, 1);
    return folder;
}
