// libFuzzer target: the XSPF, WPL, ASX and CUE readers, the format chosen by the first byte, the
// rest the playlist. The playlist is a real file in a small folder whose other playlists refer to
// each other, to themselves and to the fuzzed one, so that references ("entryref") are followed,
// in loops and fanning out, as they would be on a disk.

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>

#include "FuzzFolder.h"
#include "platform/FileError.h"
#include "playlist/AsxReader.h"
#include "playlist/CueReader.h"
#include "playlist/WplReader.h"
#include "playlist/XspfReader.h"

namespace {

std::string g_folder;

void WriteFile(const std::string& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) {
        std::abort();
    }
}

std::string Entries(std::initializer_list<const char*> references)
{
    std::string text = "<asx version=\"3.0\">";
    for (const char* reference : references) {
        text += std::string("<entryref href=\"") + reference + "\"/>";
    }
    return text + "<entry><ref href=\"song.mp3\"/></entry></asx>";
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = MakeFuzzFolder();
    WriteFile(g_folder + "/a.asx", Entries({"b.asx", "b.asx", "fuzz.asx"}));
    WriteFile(g_folder + "/b.asx", Entries({"a.asx", "loop.asx", "fuzz.asx"}));
    WriteFile(g_folder + "/loop.asx", Entries({"loop.asx", "loop.asx"}));
    WriteFile(g_folder + "/song.mp3", "ID3");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view playlist(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::unique_ptr<CPlaylistReader> reader;
    std::string extension;
    switch (data[0] % 4) {
    case 0:
        reader = std::make_unique<CXspfReader>();
        extension = ".xspf";
        break;
    case 1:
        reader = std::make_unique<CWplReader>();
        extension = ".wpl";
        break;
    case 2:
        reader = std::make_unique<CAsxReader>();
        extension = ".asx";
        break;
    default:
        reader = std::make_unique<CCueReader>();
        extension = ".cue";
        break;
    }
    // The file of each format stays open: only its bytes change from one input to the next.
    static std::map<std::string, int> files;
    const std::string path = g_folder + "/fuzz" + extension;
    int& file = files[extension];
    if (file == 0) {
        file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    if (file < 0 || ::ftruncate(file, 0) != 0
        || ::pwrite(file, playlist.data(), playlist.size(), 0) != static_cast<ssize_t>(playlist.size())) {
        std::abort();
    }
    try {
        reader->ReadPlaylist(path, (data[0] & 4) != 0);
    } catch (const platform::FileError&) {
        std::abort(); // the file is always there and readable
    }
    size_t total = 0;
    for (const std::string_view song : reader->GetSongs()) {
        total += song.size();
    }
    return total == static_cast<size_t>(-1) ? 1 : 0;
}
