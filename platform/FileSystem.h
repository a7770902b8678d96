#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;

// Small file-system calls on byte paths. Each returns 0 on success or the system's error number,
// so that callers decide whether a failure matters.
namespace platform {

// True when something exists at the path (a dangling symbolic link does not count).
bool Exists(const std::string& path);

bool IsDirectory(const std::string& path);

// True when the path names a regular file, or a symbolic link to one.
bool IsRegularFile(const std::string& path);

// What a copy needs to know of a song's file.
struct SourceFile
{
    unsigned long long size = 0;
    unsigned mode = 0644; // permission bits
    timespec modified = {};
    unsigned long long device = 0;
    bool throughLink = false; // the path named a symbolic link that leads to the file
};

// What the system told of a file, as a copy needs it.
SourceFile SourceFileOf(const struct stat& info);

// The regular file (or the file a link leads to, told by throughLink) at the path; nothing for
// anything else.
std::optional<SourceFile> RegularFile(const std::string& path);

// 0 when the path names a regular file (or a link to one) that can be opened for reading, as a
// copy opens its song; else EISDIR, kNotARegularFile (FileError.h), or why it could not be opened.
int OpensForReading(const std::string& path);

// The regular file that stands at the path itself, a symbolic link not followed; nothing else.
std::optional<SourceFile> RegularFileItself(const std::string& path);

// The path made absolute, or where nothing stands there, its nearest parent that exists.
std::string NearestExisting(const std::string& path);

// The room left to an unprivileged writer on the file system that holds the folder (or its nearest
// existing parent), and the unit in which that file system hands out room (on FAT, the cluster);
// nothing where the file system does not tell its size.
struct FreeSpace
{
    unsigned long long bytes = 0;
    unsigned long long blockSize = 1;
    unsigned long long total = 0; // the size of the whole file system
};
std::optional<FreeSpace> FreeSpaceFor(const std::string& folder);

// The names in a folder, without "." and "..", in the order the file system lists them (on FAT, the
// order of its entries); empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);

// The path without separators at its end ("/" stays "/"): the name of the entry itself, which a
// trailing separator would have the system look through when it is a link.
std::string WithoutTrailingSeparators(std::string path);

// What stands at a path itself, a symbolic link not followed, trailing separators or not.
enum class EntryKind { kNone, kSymbolicLink, kOther };
EntryKind KindOf(const std::string& path);

inline bool IsSymbolicLink(const std::string& path)
{
    return KindOf(path) == EntryKind::kSymbolicLink;
}

int MakeDirectory(const std::string& path);
// Makes a folder unless one stands there: 0 when it stands afterwards, else why it does not.
int MakeFolderIfMissing(const std::string& path);
int RemoveDirectory(const std::string& path);
int RemoveFile(const std::string& path);
int RenameEntry(const std::string& from, const std::string& to);
// Moves an entry to a path where nothing stands: EEXIST, and nothing moved, when something does.
// The file system makes the test and the move one step where it can (not FUSE drivers of FAT);
// elsewhere the path is looked at first.
int MoveWithoutReplacing(const std::string& from, const std::string& to);
// Whether the file system takes a file under the path's name: 0 when one stands there or one could
// be made there (and was removed again), else why not. Some drivers lose the file that a rename
// moves when they refuse its new name; asking first keeps it.
int ProbeName(const std::string& path);
// Writes a new file (it must not exist) of head, length bytes of source from offset (copied by the
// kernel where it can), and tail. 0, or the error of the first step that failed; the file goes then.
// A source that ends before is an error (EIO).
int WriteFileFromParts(const std::string& path, std::string_view head, const std::string& source,
    unsigned long long offset, unsigned long long length, std::string_view tail);
// The same, with the source's bytes changed on their way: change is given them in pieces, in
// order, and returns how many of a piece are done; the rest (a unit that continues in the next
// piece) comes again at the start of the next. more: whether more bytes follow.
using ChangeBytes = std::function<size_t(char* data, size_t size, bool more)>;
int WriteFileFromParts(const std::string& path, std::string_view head, const std::string& source,
    unsigned long long offset, unsigned long long length, std::string_view tail, const ChangeBytes& change);

// Writes what the system holds of the file to its device: 0 or the error number.
int FlushFile(const std::string& path);

// Gives the file the modification time (its access time too).
int SetModified(const std::string& path, const timespec& modified);

// True when the folder is the root of a mount: it cannot be removed, only emptied.
bool IsMountPoint(const std::string& folder);

// How many folders deep the folder lies below the root of the file system that holds it (or, where
// it does not exist yet, would hold it): 0 for that root, 1 for a folder in it.
int LevelsBelowMount(const std::string& folder);

// The whole content of a regular file of at most maxBytes; nothing when it cannot be read or is
// larger.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t maxBytes);

// Everything an open descriptor gives from the start of its file to its end, read into `content`
// with every read checked: a read that fails part-way is an error, never a shorter file. 0 or the
// error number (EFBIG past maxBytes).
int ReadWholeDescriptor(int fd, size_t maxBytes, std::string& content);

// Puts a file with the content under the path, replacing what stood there at once: the content is
// written to a temporary in a hidden folder beside it (".zobrel-partial", which goes again when
// empty) and renamed into place, so the path holds the old file or the new one, never a part.
// Renaming across folders is what the FUSE driver of FAT does reliably. The content reaches the
// disk with the next flush of the file system. 0 or the error number.
int ReplaceFileContent(const std::string& path, std::string_view content);
// The same, and on the disk when it returns: every write and the close checked, the file flushed
// before the rename, the folder after it. 0 or the error number.
int ReplaceFileDurably(const std::string& path, std::string_view content);

// The path with every symbolic link, "." and ".." resolved; empty when it does not exist.
std::string CanonicalPath(const std::string& path);
// An absolute path without "." and ".." parts, as the file system resolves them: ".." leaves a
// folder lexically, except one that is a symbolic link, whose ".." is that of where it leads. Other
// links stay as they are written; a path without such parts is returned as it is.
std::string ResolvedPath(const std::string& path);

// The absolute form of a path, without resolving links.
std::string AbsolutePath(const std::string& path);

// The user's home folder: $HOME, else the password database's entry.
std::optional<std::string> HomeDirectory();

// The full path of the running executable.
std::string ExecutablePath();

} // namespace platform
