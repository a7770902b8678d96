#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "FileSystem.h"

struct stat;

namespace platform {

// Copies files with their content, permission bits and modification time, overwriting an existing
// destination. The copy is written to an unnamed file in the destination folder and linked under
// its name only once it is whole and every error its writing can report has been seen (where the file system has no
// unnamed files, to a temporary file in a hidden folder beside it, renamed into place), so a failed or interrupted copy
// never leaves a partial file under the final name. The bytes move by the cheapest means the file systems offer: a
// clone, then the kernel's copy_file_range, then plain reads and writes. While it copies, the copier has the disk write
// what it has copied (sync_file_range), and before it starts far ahead it waits for what it started earlier, so that
// the data not yet on the disk stays bounded and the flush at the end of a job finds little left. One copier serves one
// job, whose copies all go to one file system; it keeps what it learnt about the file systems, and its buffer, from one
// copy to the next, and makes no more system calls per file than a copy needs.
class FileCopier
{
public:
    // The hidden folder in each destination folder in which copies wait for their names where the
    // file system has no unnamed files.
    static constexpr std::string_view kStagingName = ".zobrel-partial";

    // Copies at least this large are written back as they are made and named once the disk has
    // them; smaller ones are left to the kernel and the flush at the end of the job.
    static constexpr unsigned long long kWrittenBackSize = 1ULL << 20;

    // A copy made ahead of its turn, on any thread: the whole song, with its permission bits and
    // time, in an unnamed file of the destination's folder, which Name gives its name in its turn.
    // Only small songs are worth it: their cost is the system calls, which then run on another core
    // while the copies before them are named.
    struct Unnamed
    {
        int fd = -1;                // the copy, open; -1 where none was made
        SourceFile song;            // the song as it was opened
        SourceFile made;            // the copy as its file system holds it
        int error = 0;              // why no copy was made
        bool folderRefused = false; // the folder took no unnamed file (it may not stand yet): copy in turn
    };

    FileCopier();
    ~FileCopier();
    FileCopier(const FileCopier&) = delete;
    FileCopier& operator=(const FileCopier&) = delete;

    // 0 when the copy holds the whole of the song, a regular file, and stands under its name, or
    // will once the disk has written it (a large copy is named only then; if the disk fails it, the
    // tag given here comes back through OnLateFailure and the copy never appears). Otherwise the
    // system's error number (ENOSPC when the destination's disk is full, EINTR when an interruption
    // was requested while the copy ran, ENOENT when the song is gone), or kNotARegularFile or
    // kChangedWhileCopied (FileError.h) when the song is no longer what the search found.
    int Copy(const std::string& source, const std::string& destination, size_t tag = 0);

    // Copies the song into an unnamed file of the folder. Safe on any thread, beside the copier's
    // other calls: it uses nothing that the copier learns from copy to copy, and reports nothing
    // until Name. Once a folder of the job's file system had no unnamed files, it makes none.
    Unnamed MakeUnnamed(const std::string& source, const std::string& folder) const;
    // Gives a copy made ahead its name in its turn, as Copy would have, and closes it: 0, or the
    // error, the copy then still open for another name or for Discard.
    int Name(Unnamed& copy, const std::string& destination, size_t tag = 0);
    static void Discard(Unnamed& copy);

    // Waits for the writing that copies started and that nobody waited for yet, and names the
    // copies that waited for it.
    void Settle();

    // Called with the number of bytes that reached the disk (or its queue), as they do.
    void OnBytesWritten(std::function<void(unsigned long long)> report) { m_report = std::move(report); }
    // Called with the number of bytes copied into a file, as they are, before the disk has them.
    void OnBytesTaken(std::function<void(unsigned long long)> report) { m_reportTaken = std::move(report); }
    // Called with the tag of a copy that Copy took and the disk then failed, and the error.
    void OnLateFailure(std::function<void(size_t, int)> report) { m_lateFailure = std::move(report); }
    // Called with the tag of a copy as it gets its name, and its size and modification time as the
    // destination's file system holds them (FAT keeps two seconds, some drivers a time of their
    // own): asked of the open copy, or where a rename named it, of the name, so that nobody needs
    // to look the copy up again.
    void OnCopyNamed(std::function<void(size_t, const SourceFile&)> report) { m_named = std::move(report); }

private:
    // A range of a copy that the disk was asked to write and that has not been waited for.
    struct PendingRange
    {
        int fd = -1;
        long long offset = 0;
        long long length = 0;
    };
    // A whole copy that gets its name once the disk has written all of it.
    struct HeldBack
    {
        int fd = -1;
        std::string destination;
        size_t tag = 0;
        int error = 0; // what the disk reported while writing it
    };

    int CopyFile(int sourceFd, const std::string& destination, const SourceFile& source, size_t tag);
    void StartWriting(int fd, long long offset, long long length, bool wait);
    void WaitOldest();
    void NoteWriteError(int fd, int error);
    bool InFlight(int fd) const;
    void Forget(int fd);
    void PublishHeldBack(int fd);
    int ClosePublished(int fd, const std::string& destination, int error);
    int ReportNamed(int fd, const std::string& destination, size_t tag);

    int CreateUnnamed(const std::string& destination, unsigned mode);
    int Publish(int fd, const std::string& destination);
    int LinkUnnamed(int fd, const std::string& path);
    int CreateNamedTemporary(const std::string& destination, unsigned mode, std::string& temporary);
    void TemporaryNameFor(const std::string& destination, std::string& temporary);
    int FinishAttributes(int fd, const SourceFile& source) const;
    int CopyContent(int sourceFd, int destinationFd, const SourceFile& source, bool track);

    unsigned m_umask;
    unsigned long long m_temporaryCounter;
    unsigned long long m_noCloneDevice = ~0ULL; // songs from this device cannot be cloned here
    bool m_kernelCopyUnsupported = false;
    bool m_unnamedUnsupported = false;
    bool m_emptyPathLinkRefused = false;
    bool m_writeBackUnsupported = false;
    mutable std::atomic<bool> m_noUnnamedAhead = false; // the file system has no unnamed files to make ahead
    std::deque<PendingRange> m_inFlight;                // oldest first
    long long m_inFlightBytes = 0;
    std::deque<HeldBack> m_heldBack; // oldest first
    int m_copyingFd = -1;            // the copy being made, and what the disk reported of it so far
    int m_copyingError = 0;
    std::function<void(unsigned long long)> m_report;
    std::function<void(unsigned long long)> m_reportTaken;
    std::function<void(size_t, int)> m_lateFailure;
    std::function<void(size_t, const SourceFile&)> m_named;
    std::string m_folder;        // the destination's folder, reused from copy to copy
    std::string m_stagingFolder; // where a named temporary waits
    std::unique_ptr<char[]> m_buffer;
};

} // namespace platform
