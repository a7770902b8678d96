// libFuzzer target: the manifest that a stick from anyone may hold. Whatever it reads, the records
// it gives are written back and read back to the same records.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "output/Manifest.h"

namespace {

bool Same(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Same(const CManifest::Copy& a, const CManifest::Copy& b)
{
    return a.name == b.name && a.action == b.action && a.method == b.method && a.copySize == b.copySize
        && Same(a.copyModified, b.copyModified) && a.song == b.song && a.songSize == b.songSize
        && Same(a.songModified, b.songModified) && a.formerPlaces == b.formerPlaces;
}

bool Same(const CManifest& a, const CManifest& b)
{
    if (a.copies.size() != b.copies.size() || a.folders != b.folders || a.playlists != b.playlists) {
        return false;
    }
    for (size_t i = 0; i < a.copies.size(); ++i) {
        if (!Same(a.copies[i], b.copies[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::optional<CManifest> read = CManifest::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!read) {
        return 0;
    }
    const std::optional<CManifest> again = CManifest::Parse(read->Text());
    if (!again || !Same(*read, *again)) {
        std::abort();
    }
    read->OwnNames();
    return 0;
}
