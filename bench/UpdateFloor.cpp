// The least that an update which finds nothing changed has to do, for bench/run.py to set beside
// Zobrel's own time:
//   zobrel_update_floor PLAYLIST FOLDER
// It starts linked to Qt Core alone (the settings are read through QSettings), reads every setting,
// reads the playlist, looks at every song it names and at every entry below the output folder,
// reads the folder's manifest and flushes the folder's file system. It plans nothing, compares
// nothing and writes nothing: no update can do less and still know that nothing changed.

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <QSettings>

namespace {

std::string ReadWhole(const std::string& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    std::vector<char> block(64 * 1024);
    for (ssize_t n = 0; (n = ::read(fd, block.data(), block.size())) > 0;) {
        text.append(block.data(), static_cast<size_t>(n));
    }
    ::close(fd);
    return text;
}

// The songs of an M3U playlist that are there.
size_t LookAtSongs(const std::string& playlist)
{
    const std::string text = ReadWhole(playlist);
    size_t there = 0;
    std::string line;
    for (size_t from = 0; from < text.size();) {
        const size_t end = std::min(text.find('\n', from), text.size());
        line.assign(std::string_view(text).substr(from, end - from));
        from = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        struct stat info = {};
        if (!line.empty() && line.front() != '#' && ::lstat(line.c_str(), &info) == 0) {
            ++there;
        }
    }
    return there;
}

// Every entry below the open folder, its subfolders listed after it.
size_t LookAtEntries(int folderFd)
{
    DIR* folder = ::fdopendir(::dup(folderFd));
    if (folder == nullptr) {
        return 0;
    }
    size_t entries = 0;
    std::vector<std::string> subfolders;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        struct stat info = {};
        if (name == "." || name == ".." || ::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        ++entries;
        if (S_ISDIR(info.st_mode)) {
            subfolders.emplace_back(name);
        }
    }
    ::closedir(folder);
    for (const std::string& name : subfolders) {
        const int sub = ::openat(folderFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            entries += LookAtEntries(sub);
            ::close(sub);
        }
    }
    return entries;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: zobrel_update_floor PLAYLIST FOLDER\n");
        return 2;
    }
    QSettings settings(QStringLiteral("Ostrowane"), QStringLiteral("zobrel"));
    int settingsRead = 0;
    for (const QString& key : settings.allKeys()) {
        settingsRead += settings.value(key).isValid() ? 1 : 0;
    }
    const size_t songs = LookAtSongs(argv[1]);
    const std::string folder = argv[2];
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    const size_t entries = LookAtEntries(folderFd);
    const size_t manifest = ReadWhole(folder + "/.zobrel-manifest").size();
    const int flushed = ::syncfs(folderFd);
    ::close(folderFd);
    std::printf("%d settings, %zu songs, %zu entries, manifest of %zu bytes\n", settingsRead, songs, entries, manifest);
    return flushed == 0 ? 0 : 1;
}
