// libFuzzer target: a whole playlist file, whatever its bytes, through a reader's ReadPlaylist.
// Built once per format (ZOBREL_FUZZ_READER names the reader class) by scripts/fuzz.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "FuzzFolder.h"
#include "platform/FileError.h"
#include "playlist/B4sReader.h"
#include "playlist/M3uReader.h"
#include "playlist/PlsReader.h"

namespace {

int g_file = -1;
std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    MakeFuzzFolder();
    // The playlist lives in memory; the reader opens it by path like any file.
    g_file = ::memfd_create("playlist", MFD_CLOEXEC);
    g_path = "/proc/self/fd/" + std::to_string(g_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (::ftruncate(g_file, 0) != 0 || (size > 0 && ::pwrite(g_file, data, size, 0) != static_cast<ssize_t>(size))) {
        std::abort();
    }
    // The mp3 filter on or off, by the last byte, so that both paths are taken.
    ZOBREL_FUZZ_READER reader;
    try {
        reader.ReadPlaylist(g_path, size > 0 && (data[size - 1] & 1) != 0);
    } catch (const platform::FileError&) {
        std::abort(); // the file is always there and readable
    }
    size_t total = 0;
    for (const std::string_view song : reader.GetSongs()) {
        total += song.size();
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
