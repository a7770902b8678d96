// libFuzzer target: the path map, as a user writes it, applied to a path from a playlist (the two
// parted by the first zero byte). A mapping that reads has an absolute folder of this system and
// no line break; a path it maps starts with one of the folders mapped to.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/PathMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t zero = input.find('\0');
    const std::string_view text = input.substr(0, zero);
    const std::string_view path = zero == std::string_view::npos ? std::string_view() : input.substr(zero + 1);
    std::vector<std::string> folders;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) {
            line.remove_suffix(1); // a CR LF line end, as the map reads it
        }
        if (const auto mapping = CPathMap::ParseMapping(line)) {
            if (mapping->native.empty() || mapping->native.front() != '/'
                || mapping->native.find_first_of("\r\n") != std::string::npos
                || mapping->windows.find_first_of("\r\n") != std::string::npos) {
                std::abort();
            }
            folders.push_back(mapping->native);
        }
        start = end + 1;
    }
    if (const auto mapped = CPathMap::FromText(text).Apply(path)) {
        bool inAFolder = false;
        for (const std::string& folder : folders) {
            inAFolder = inAFolder || mapped->starts_with(folder);
        }
        if (!inAFolder) {
            std::abort();
        }
    }
    return 0;
}
