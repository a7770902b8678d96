#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace platform {

// One entry below a folder, as the system told it, a symbolic link not followed.
struct TreeEntry
{
    enum class Kind { kFile, kFolder, kLink, kOther };
    std::string name; // relative to the folder, "/" between its parts
    Kind kind = Kind::kOther;
    unsigned long long size = 0;
    timespec modified = {};
    bool ownName = true; // a regular file with no other name: removing it gives its room back
};

// Every entry below a folder, each folder's entries before those of its subfolders; never through a
// link, nor into another mount. Empty when the folder cannot be read.
std::vector<TreeEntry> ListTree(const std::string& folder);

} // namespace platform
