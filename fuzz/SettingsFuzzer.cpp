// libFuzzer target: the settings file, which a user may have edited by hand. What it reads is
// written back and read back to the same values, each value alone too; the values that hold text
// of their own (player profiles, the path map) are read as a job reads them.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/ConfFile.h"
#include "player/PlayerProfile.h"
#include "playlist/PathMap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ConfFile::Contents read = ConfFile::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (ConfFile::Parse(ConfFile::Write(read.values)).values != read.values) {
        std::abort();
    }
    for (const auto& [name, value] : read.values) {
        if (ConfFile::DecodeValue(ConfFile::EncodeValue(value)) != value) {
            std::abort();
        }
        if (value.index() != ConfFile::kText) {
            continue;
        }
        const std::string& text = std::get<ConfFile::kText>(value);
        if (name == "player profiles") {
            for (const std::string& profile : PlayerProfile::UserNames(text)) {
                std::string why;
                if (const auto player = PlayerProfile::Named(profile, text, &why)) {
                    player->Describe();
                }
            }
        } else if (name == "path map") {
            CPathMap::FromText(text).Apply("D:\\Music\\a.mp3");
        }
    }
    return 0;
}
