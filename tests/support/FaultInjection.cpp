// A library that the tests preload into the real program to fail one system call on purpose, the
// way a failing disk, a full stick or a signal would. The product has no hooks for it.
//
//   ZOBREL_FAULT=NAME:N:ERRNO   the Nth call (from 1) of NAME fails with ERRNO; the others run
//   ZOBREL_FAULT=NAME:N:kill    the program is killed (SIGKILL) as it makes the Nth call of NAME
//   ZOBREL_FAULT=NAME:N:stop    the program stops (SIGSTOP) before the Nth call of NAME, which it
//                               makes when it is continued: the test changes the world meanwhile
//   ZOBREL_FAULT=read:N:short   the Nth read gives half of what it was asked for, and every later
//                               read of that descriptor fails with EIO: a bad sector in mid-file
//   ZOBREL_FAULT_THEN=NAME:N:ACTION  a second fault of the same forms (not short), counted on its own:
//                               a stop at one call, then a kill at a later one
//   ZOBREL_FAULT_COUNT=FILE     at exit, each NAME and how often it was called, a line each
//
// The name "close-written" counts only the closes of descriptors that open, open64 or openat
// opened for writing: where a late write error of the disk shows.
// A failed close still closes (as the kernel does when close reports a late write error).
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

constexpr const char* kNames[] = {"open", "openat", "read", "write", "copy_file_range", "ioctl", "linkat", "rename",
    "renameat", "renameat2", "close", "futimens", "fchmod", "mkdir", "unlink", "unlinkat", "rmdir", "fsync",
    "fdatasync", "sync_file_range", "syncfs", "fstat", "statvfs", "close-written"};
constexpr int kCount = sizeof kNames / sizeof kNames[0];

std::atomic<long> g_calls[kCount];
constexpr int kTrackedDescriptors = 65536;
std::atomic<bool> g_openedForWriting[kTrackedDescriptors];

int NoteOpened(int fd, int flags)
{
    if (fd >= 0 && fd < kTrackedDescriptors) {
        g_openedForWriting[fd] = (flags & O_ACCMODE) != O_RDONLY;
    }
    return fd;
}
int g_faultIndex = -1;
long g_faultAt = 0;
int g_faultErrno = 0;
int g_thenIndex = -1;
long g_thenAt = 0;
int g_thenAction = 0;
constexpr int kKill = -1;  // in place of an error number: the call kills the program
constexpr int kStop = -2;  // the call stops the program, then runs
constexpr int kShort = -3; // a read gives half, and its descriptor's later reads fail
std::atomic<int> g_brokenDescriptor {-1};

int IndexOf(const char* name)
{
    for (int i = 0; i < kCount; ++i) {
        if (std::strcmp(kNames[i], name) == 0) {
            return i;
        }
    }
    return -1;
}

// One fault as the environment gives it: the call's index, its number and what it does.
void Parse(const char* fault, int& index, long& at, int& action)
{
    char name[64] = {};
    char what[16] = {};
    if (fault != nullptr && std::sscanf(fault, "%63[^:]:%ld:%15s", name, &at, what) == 3) {
        index = IndexOf(name);
        action = std::strcmp(what, "kill") == 0 ? kKill
            : std::strcmp(what, "stop") == 0    ? kStop
            : std::strcmp(what, "short") == 0   ? kShort
                                                : std::atoi(what);
    }
}

__attribute__((constructor)) void Start()
{
    Parse(std::getenv("ZOBREL_FAULT"), g_faultIndex, g_faultAt, g_faultErrno);
    Parse(std::getenv("ZOBREL_FAULT_THEN"), g_thenIndex, g_thenAt, g_thenAction);
    if (g_thenAction == kShort) {
        g_thenIndex = -1;
    }
}

__attribute__((destructor)) void Stop()
{
    const char* countFile = std::getenv("ZOBREL_FAULT_COUNT");
    if (countFile == nullptr) {
        return;
    }
    if (FILE* out = std::fopen(countFile, "w")) {
        for (int i = 0; i < kCount; ++i) {
            std::fprintf(out, "%s %ld\n", kNames[i], g_calls[i].load());
        }
        std::fclose(out);
    }
}

// What the fault that fires at this call does (the action of the first or of the second fault).
thread_local int g_fired = 0;

// True when this call of the function is the one to fail; g_fired then says how.
bool Fails(int index)
{
    const long call = ++g_calls[index];
    if (index == g_thenIndex && call == g_thenAt) {
        g_fired = g_thenAction;
        return true;
    }
    g_fired = g_faultErrno;
    return index == g_faultIndex && call == g_faultAt;
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

#define FAULT_POINT(name, ...)                                                                                         \
    static const int index = IndexOf(#name);                                                                           \
    if (Fails(index)) {                                                                                                \
        if (g_fired == kKill) {                                                                                        \
            ::kill(::getpid(), SIGKILL);                                                                               \
        }                                                                                                              \
        if (g_fired == kStop) {                                                                                        \
            ::raise(SIGSTOP);                                                                                          \
        } else {                                                                                                       \
            errno = g_fired;                                                                                           \
            return -1;                                                                                                 \
        }                                                                                                              \
    }

// Reads the mode argument of the open calls, which is there only when a file may be created.
#define READ_OPEN_MODE(flags, mode)                                                                                    \
    mode_t mode = 0;                                                                                                   \
    if (((flags)&O_CREAT) != 0 || ((flags)&O_TMPFILE) == O_TMPFILE) {                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        mode = va_arg(args, mode_t);                                                                                   \
        va_end(args);                                                                                                  \
    }

extern "C" {

int open(const char* path, int flags, ...)
{
    READ_OPEN_MODE(flags, mode);
    FAULT_POINT(open);
    return NoteOpened(Next<int (*)(const char*, int, ...)>("open")(path, flags, mode), flags);
}

int open64(const char* path, int flags, ...)
{
    READ_OPEN_MODE(flags, mode);
    FAULT_POINT(open);
    return NoteOpened(Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode), flags);
}

int openat(int dirFd, const char* path, int flags, ...)
{
    READ_OPEN_MODE(flags, mode);
    FAULT_POINT(openat);
    return NoteOpened(Next<int (*)(int, const char*, int, ...)>("openat")(dirFd, path, flags, mode), flags);
}

ssize_t read(int fd, void* buffer, size_t size)
{
    const auto realRead = Next<ssize_t (*)(int, void*, size_t)>("read");
    static const int readIndex = IndexOf("read");
    if (g_faultErrno == kShort) {
        if (fd >= 0 && fd == g_brokenDescriptor) {
            errno = EIO;
            return -1;
        }
        if (Fails(readIndex)) {
            g_brokenDescriptor = fd;
            return realRead(fd, buffer, size > 1 ? size / 2 : size);
        }
        return realRead(fd, buffer, size);
    }
    FAULT_POINT(read);
    return realRead(fd, buffer, size);
}

ssize_t write(int fd, const void* buffer, size_t size)
{
    FAULT_POINT(write);
    return Next<ssize_t (*)(int, const void*, size_t)>("write")(fd, buffer, size);
}

ssize_t copy_file_range(int in, off64_t* inOffset, int out, off64_t* outOffset, size_t size, unsigned flags)
{
    FAULT_POINT(copy_file_range);
    return Next<ssize_t (*)(int, off64_t*, int, off64_t*, size_t, unsigned)>("copy_file_range")(
        in, inOffset, out, outOffset, size, flags);
}

int ioctl(int fd, unsigned long request, ...)
{
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    FAULT_POINT(ioctl);
    return Next<int (*)(int, unsigned long, ...)>("ioctl")(fd, request, argument);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags)
{
    FAULT_POINT(linkat);
    return Next<int (*)(int, const char*, int, const char*, int)>("linkat")(fromDir, from, toDir, to, flags);
}

int rename(const char* from, const char* to)
{
    FAULT_POINT(rename);
    return Next<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    FAULT_POINT(renameat);
    return Next<int (*)(int, const char*, int, const char*)>("renameat")(fromDir, from, toDir, to);
}

int statvfs(const char* path, struct statvfs* info)
{
    FAULT_POINT(statvfs);
    return Next<int (*)(const char*, struct statvfs*)>("statvfs")(path, info);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    FAULT_POINT(renameat2);
    return Next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(fromDir, from, toDir, to, flags);
}

int close(int fd)
{
    static const int index = IndexOf("close");
    static const int writtenIndex = IndexOf("close-written");
    const bool written = fd >= 0 && fd < kTrackedDescriptors && g_openedForWriting[fd].exchange(false);
    int broken = fd;
    g_brokenDescriptor.compare_exchange_strong(broken, -1); // its number may name another file next
    const int result = Next<int (*)(int)>("close")(fd);
    if (Fails(index) || (written && Fails(writtenIndex))) {
        errno = g_fired;
        return -1;
    }
    return result;
}

int futimens(int fd, const struct timespec times[2])
{
    FAULT_POINT(futimens);
    return Next<int (*)(int, const struct timespec*)>("futimens")(fd, times);
}

int fchmod(int fd, mode_t mode)
{
    FAULT_POINT(fchmod);
    return Next<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

int mkdir(const char* path, mode_t mode)
{
    FAULT_POINT(mkdir);
    return Next<int (*)(const char*, mode_t)>("mkdir")(path, mode);
}

int unlink(const char* path)
{
    FAULT_POINT(unlink);
    return Next<int (*)(const char*)>("unlink")(path);
}

int unlinkat(int dirFd, const char* path, int flags)
{
    FAULT_POINT(unlinkat);
    return Next<int (*)(int, const char*, int)>("unlinkat")(dirFd, path, flags);
}

int rmdir(const char* path)
{
    FAULT_POINT(rmdir);
    return Next<int (*)(const char*)>("rmdir")(path);
}

int fsync(int fd)
{
    FAULT_POINT(fsync);
    return Next<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    FAULT_POINT(fdatasync);
    return Next<int (*)(int)>("fdatasync")(fd);
}

int sync_file_range(int fd, off64_t offset, off64_t size, unsigned flags)
{
    FAULT_POINT(sync_file_range);
    return Next<int (*)(int, off64_t, off64_t, unsigned)>("sync_file_range")(fd, offset, size, flags);
}

int syncfs(int fd)
{
    FAULT_POINT(syncfs);
    return Next<int (*)(int)>("syncfs")(fd);
}

int fstat(int fd, struct stat* info)
{
    FAULT_POINT(fstat);
    return Next<int (*)(int, struct stat*)>("fstat")(fd, info);
}

} // extern "C"
