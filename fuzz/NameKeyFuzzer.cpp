// libFuzzer target: how the song search reads and compares names: code pages, percent escapes,
// case folding and composition. What comes out of a code page is UTF-8; the lookup key of a key is
// that key (folding and composing once is enough); an escape never decodes to a zero byte.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/TextEncoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view name(reinterpret_cast<const char*>(data), size);
    const std::string key = platform::LookupKey(name);
    if (platform::IsValidUtf8(name) && platform::LookupKey(key) != key) {
        std::abort();
    }
    if (platform::FoldCase(platform::FoldCase(name)) != platform::FoldCase(name)) {
        std::abort();
    }
    if (const auto read = platform::Windows1252ToUtf8(name); read && !platform::IsValidUtf8(*read)) {
        std::abort();
    }
    for (const char* codePage : platform::OtherCodePages()) {
        if (const auto read = platform::CodePageToUtf8(name, codePage); read && !platform::IsValidUtf8(*read)) {
            std::abort();
        }
    }
    std::string decoded;
    if (platform::DecodePercentEscapes(name, decoded) && name.find('\0') == std::string_view::npos
        && decoded.find('\0') != std::string::npos) {
        std::abort();
    }
    platform::ReadableText(name);
    return 0;
}
