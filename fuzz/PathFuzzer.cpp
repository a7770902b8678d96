// libFuzzer target: path splitting and joining. Joining the parts of a split path gives the path
// back, byte for byte, and the view form of the split agrees with the owning one.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/PathParts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const platform::PathParts parts = platform::PathParts::Split(path);
    const platform::PathParts::View view = platform::PathParts::SplitView(path);
    if (parts.Join() != path || view.drive != parts.drive || view.dir != parts.dir || view.fname != parts.fname
        || view.ext != parts.ext) {
        std::abort();
    }
    std::string joined;
    platform::PathParts::AppendJoined(joined, view);
    if (joined != path) {
        std::abort();
    }
    return 0;
}
