#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "JobPlan.h"
#include "ManifestWriter.h"
#include "OrderedWork.h"
#include "platform/FileCopier.h"
#include "platform/FileSystem.h"

namespace platform {
class FileSystemFlush;
}
class CConversionQueue;
struct CopyProgress;
class CSongDestination;

// Carries out a job's plan in its prepared output folder, handing each song taken as it is to its
// destination (a copy in the folder, or a disc image that reads the song itself): removes first the earlier copies
// whose room is needed, moves aside the copies that must wait, copies or converts every song in playlist order
// (conversions run ahead on every core) or puts its kept copy in place, and then removes the earlier copies whose
// songs' new copies stand. At every moment each song of the earlier job stands in the folder as its earlier copy or as
// its new one. It records what it made (the manifest, the playlist for players) and reports to a listener; it shows no
// messages. One executor serves one job.
class CPlanExecutor
{
public:
    // What the job hears while the plan is carried out.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // A song's turn has come: its running number.
        virtual void SongTurn(const std::string& number) = 0;
        virtual void Progress(const CopyProgress& progress) = 0;
        // One song that could not be copied, and why; the job goes on.
        virtual void SongFailed(const std::string& song, const std::string& reason) = 0;
        // The device refused the copy's name; it was named in plain letters instead.
        virtual void SongRenamed(const std::string& song, const std::string& refused, const std::string& name) = 0;
        // Evened out in its turn, the song's copy was set quieter than the reference, for its peaks;
        // or its loudness could not be measured, and it kept its level.
        virtual void SongSetQuieter(const std::string& /*song*/) { }
        virtual void SongNotMeasured(const std::string& /*song*/) { }
    };

    // What ended the loop before every song had its turn.
    enum class Stop { kNone, kDiskFull, kInterrupted, kDeviceFailed };

    CPlanExecutor(const JobPlan& job, CSongDestination& destination, Listener& listener);
    ~CPlanExecutor();

    // Writes the manifest of everything the job may leave behind, also when it is killed: 0, or
    // why it could not. An update that keeps everything as it stands writes nothing, nor does a
    // destination that makes no copies.
    int WriteJournal();

    // While the songs are copied, now and then: the file system flushed with this flush, then the
    // manifest written of what stands so far, so that a job killed later resumes from there (the
    // copies made before the flush are whole on the disk). A flush that fails ends the checkpoints.
    void CheckpointWith(platform::FileSystemFlush& flush) { m_flush = &flush; }
    // Why a checkpoint's flush failed, or 0: the file system reports a write error once.
    int CheckpointFlushError() const { return m_checkpointError; }

    // Every song in its turn. A song that is gone or no longer what the search found is a failed
    // copy; a full disk, an interruption or a device that stops answering ends the loop.
    Stop CarryOut(platform::FileCopier& copier, CopyProgress& progress, JobOutcome& outcome);
    // Whether the songs taken as they are are copied into the folder (not so for a disc image).
    bool MakesCopies() const;
    // Why the device stopped answering, when it did.
    int DeviceError() const { return m_deviceError; }

    // A copy that the copier took and the disk then failed is no copy.
    void ForgetCopy(size_t index)
    {
        m_destinations[index].clear();
        m_named[index].reset();
    }
    // The nth planned song's copy got its name: its size and time as the file system holds them.
    void NoteCopy(size_t index, const platform::SourceFile& copy) { m_named[index] = copy; }

    // After the copies (and the copier's last writing): the earlier copies whose songs' new copies
    // stand go (and after a whole run, those of songs that left the playlist); after a stop, the
    // copies that waited aside come back; then temporaries, staging folders, unused subfolders and
    // playlists that go.
    void Finish(JobOutcome& outcome);

    // Writes the playlist for players: 0, or why it could not.
    int WritePlaylist();

    // The manifest of what the job left in the folder, after the playlist for players; with
    // trusted false (the disk failed to write), the copies the job made are not to be kept.
    std::string ManifestText(bool trusted, bool running = false) const;

    // The copy of the nth planned song, a full path in the job's folder; empty where there is none.
    // A destination that makes no copies holds no file there for the songs taken as they are.
    const std::string& Destination(size_t index) const { return m_destinations[index]; }
    // The songs that are gone from the device: their earlier copies were removed for room and the
    // job ended before it copied them again.
    const std::vector<std::string>& GoneSongs() const { return m_goneSongs; }
    // The first copy the job made: on a failed flush, nothing from it on can be trusted.
    const std::string& FirstCopy() const { return m_first; }

private:
    using CopiesAhead = COrderedWork<platform::FileCopier::Unnamed>;

    bool Stopped() const { return m_reached < m_job.copies->songs.size(); }
    void Checkpoint(bool due);
    bool IsDeviceFailure(int error);
    bool IsDiskFull(int error, unsigned long long bytes) const;
    void RemoveFirst();
    std::vector<int> StageKeptCopies();
    int MakeStagingFolderFor(const std::string& staged);
    void StageRemovals();
    int PutInPlace(size_t index, platform::FileCopier& copier, std::unique_ptr<CopiesAhead>& ahead,
        const std::vector<int>& stagingErrors, std::string& reason);
    int PutConverted(size_t index, CopyProgress& progress, CConversionQueue& conversions, std::string& reason);
    template <typename Put>
    int UnderAcceptedName(size_t index, bool moves, Put put);
    std::unique_ptr<CConversionQueue> StartConversions() const;
    std::unique_ptr<CopiesAhead> StartCopiesAhead(platform::FileCopier& copier);
    int PutMadeAhead(
        size_t index, platform::FileCopier& copier, std::unique_ptr<CopiesAhead>& ahead, std::string& reason);
    void RemoveReplaced();
    void GiveBackStaged();
    void TidyUp();
    bool RemoveIfTheCopy(const CManifest::Copy& copy, const std::string& place) const;

    const JobPlan& m_job;
    CSongDestination& m_destination;
    Listener& m_listener;
    std::string m_first;
    std::vector<std::string> m_destinations;                  // each planned song's copy; empty where there is none
    std::vector<unsigned long long> m_convertedBytes;         // each planned song's MP3, when it was converted
    std::vector<std::optional<platform::SourceFile>> m_named; // each copy the copier named, as it stands
    std::vector<size_t> m_aheadTurn; // each planned song's place among the copies made ahead; or kNotAhead
    static constexpr size_t kNotAhead = static_cast<size_t>(-1);
    std::vector<std::vector<std::string>> m_removals; // where each removal still stands, relative
    std::vector<std::string> m_stagedRemovals;        // where each staged removal waits; empty once back
    size_t m_reached = 0;                             // the planned songs that had their turn
    std::vector<std::string> m_goneSongs;
    std::unordered_map<std::string, int> m_stagingFolders; // each one made, and why it could not be
    int m_deviceError = 0;
    bool m_refusesNames = false; // the device refused a name that plain letters would change
    bool m_playlistWritten = false;
    bool m_journalWritten = false;
    platform::FileSystemFlush* m_flush = nullptr;
    int m_checkpointError = 0;
    size_t m_checkpointReached = 0; // the songs that had their turn at the last checkpoint
    std::chrono::steady_clock::time_point m_lastCheckpoint = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration m_checkpointCost {}; // what the last one took
    // Seldom enough that a job pays little for them (a second apart at least, and ten times what
    // one takes), often enough that a killed job redoes little.
    static constexpr std::chrono::milliseconds kCheckpointInterval {1000};
};
