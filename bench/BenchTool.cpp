// Runs one piece of Zobrel on its own, for the benchmarks in bench/run.py:
//   clear FOLDER           clears a folder as the job clears an existing output folder
//   read-m3u FILE          reads an M3U playlist with the M3U reader
//   read-blocks FILE       the reference: reads the file in 100 KiB blocks and cuts it into lines
//   m3u-memory FILE        reads an M3U playlist and prints the peak memory of its song list
//   window PLAYLIST        runs the copy job through the window on the offscreen platform

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <sys/resource.h>

#include <QApplication>
#include <QTimer>

#include "platform/DirectoryClearer.h"
#include "platform/ProfileStore.h"
#include "platform/ReadOnlyFile.h"
#include "playlist/M3uReader.h"
#include "ui/ZobrelDlg.h"

namespace {

long PeakKilobytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int ReadBlocks(const std::string& path)
{
    constexpr size_t kBlock = 100 * 1024;
    platform::ReadOnlyFile file(path);
    const auto block = std::make_unique<char[]>(kBlock);
    size_t lines = 0;
    size_t carried = 0;
    for (size_t n = 0; (n = file.Read(block.get() + carried, kBlock - carried)) > 0 || carried > 0;) {
        const size_t filled = carried + n;
        const char* start = block.get();
        const char* end = block.get() + filled;
        while (const void* found = std::memchr(start, '\n', static_cast<size_t>(end - start))) {
            ++lines;
            start = static_cast<const char*>(found) + 1;
        }
        carried = static_cast<size_t>(end - start);
        if (n == 0) {
            lines += carried > 0 ? 1 : 0;
            break;
        }
        std::memmove(block.get(), start, carried);
        if (carried == kBlock) {
            carried = 0; // an overlong line: let it go
        }
    }
    std::printf("%zu lines\n", lines);
    return 0;
}

int ReadM3u(const std::string& path, bool reportMemory)
{
    const long before = PeakKilobytes();
    CM3uReader reader;
    reader.ReadPlaylist(path, true);
    size_t bytes = 0;
    for (const std::string_view song : reader.GetSongs()) {
        bytes += song.size();
    }
    if (reportMemory) {
        std::printf("songs %zu path_bytes %zu peak_growth_bytes %ld\n", reader.GetSongs().size(), bytes,
            (PeakKilobytes() - before) * 1024);
    } else {
        std::printf("%zu songs\n", reader.GetSongs().size());
    }
    return 0;
}

int RunWindow(int argc, char** argv, const std::string& playlist)
{
    QApplication application(argc, argv);
    CZobrelDlg window;
    window.show();
    QTimer::singleShot(0, &window, [&window, &playlist] {
        window.ProcessDroppedPlaylist(playlist, [&window] { window.done(0); });
    });
    window.exec();
    std::printf("%s\n", window.StatusText().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The same settings as the program itself, whatever this tool's own file is called.
    platform::ProfileStore::SetApplicationName("zobrel");
    if (argc != 3) {
        std::fprintf(stderr, "usage: zobrel_bench clear|read-m3u|read-blocks|m3u-memory|window PATH\n");
        return 2;
    }
    const std::string command = argv[1];
    const std::string path = argv[2];
    if (command == "clear") {
        return platform::DirectoryClearer::Clear(path).Complete() ? 0 : 1;
    }
    if (command == "read-blocks") {
        return ReadBlocks(path);
    }
    if (command == "read-m3u" || command == "m3u-memory") {
        return ReadM3u(path, command == "m3u-memory");
    }
    if (command == "window") {
        return RunWindow(argc, argv, path);
    }
    std::fprintf(stderr, "zobrel_bench: unknown command %s\n", command.c_str());
    return 2;
}
