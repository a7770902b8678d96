#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JobPlan.h"
#include "Manifest.h"

namespace platform {
class FileCopier;
}

class CConversionQueue;
class CJobWindow;
struct CopyProgress;

// Carries out a job's plan in its prepared output folder, reporting to the job's window: lists
// first what the job may leave there, removes the earlier copies that go, moves the kept ones,
// copies or converts the rest in playlist order (conversions run ahead on every core), tidies up,
// and records what it made (the manifest, the playlist for players). One executor serves one job.
class CPlanExecutor
{
public:
    CPlanExecutor(const JobPlan& job, CJobWindow& window);
    ~CPlanExecutor();

    // Writes the manifest of everything the job may leave behind, also when it is killed: 0, or
    // why it could not. An update that keeps everything as it stands writes nothing.
    int WriteJournal() const;

    // Every song in its turn. 0 when every song had its turn, else the message of what ended the
    // loop (a full disk, an interruption). A song that is gone or no longer what the search found
    // is a failed copy.
    int CarryOut(platform::FileCopier& copier, CopyProgress& progress, JobOutcome& outcome);

    // A copy that the copier took and the disk then failed is no copy.
    void ForgetCopy(size_t index) { m_destinations[index].clear(); }

    // After the copies (and the copier's last writing): temporaries, staging folders, unused
    // subfolders and playlists that go.
    void TidyUp();

    // Writes the playlist for players: 0, or why it could not.
    int WritePlaylist();

    // The manifest of what the job left in the folder, after the playlist for players.
    std::string ManifestText() const;

    // Reads every copy made by this job back from the disk, after the flush, and compares it
    // with its song; false when the job ended here, with its message shown.
    bool VerifyCopies(JobOutcome& outcome);

    // The first copy the job made: on a failed flush, nothing from it on can be trusted.
    const std::string& FirstCopy() const { return m_first; }

private:
    bool Stopped() const { return m_reached < m_job.copies->songs.size(); }
    void RemoveEarlierCopies() const;
    std::vector<int> StageKeptCopies() const;
    int PutInPlace(size_t index, const std::string& destination, platform::FileCopier& copier,
        const std::vector<int>& stagingErrors);
    int PutConverted(size_t index, const std::string& destination, platform::FileCopier& copier, CopyProgress& progress,
        CConversionQueue& conversions, std::string& reason);
    std::unique_ptr<CConversionQueue> StartConversions() const;

    const JobPlan& m_job;
    CJobWindow& m_window;
    std::string m_first;
    std::vector<std::string> m_destinations;          // each planned song's copy; empty where there is none
    std::vector<unsigned long long> m_convertedBytes; // each planned song's MP3, when it was converted
    size_t m_reached = 0;                             // the planned songs that had their turn
    bool m_playlistWritten = false;
};
