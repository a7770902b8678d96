#pragma once

#include <ctime>
#include <string>
#include <vector>

#include "JobPlan.h"

// What carrying out a plan left in the output folder, as the executor found it.
struct ExecutionResult
{
    // Per planned song: where its copy stands, relative to the output folder (empty: nowhere), and
    // for a copy the job made or moved, its size and modification time as the file system holds
    // them.
    struct Song
    {
        std::string name;
        bool readBack = false; // size and modified hold what the file system told of the copy
        unsigned long long size = 0;
        timespec modified = {};
    };
    std::vector<Song> songs;
    size_t reached = 0;  // the planned songs that had their turn
    bool trusted = true; // the disk wrote what the job made
    // A checkpoint of a job that goes on: the songs yet to stand keep their journal records (a copy
    // kept that waits aside with its size and time as it waits, where songs has them), the
    // removals are still to come, and the playlists are the journal's.
    bool running = false;
    std::vector<std::vector<std::string>> removals; // per planned removal, the places where it still stands
    std::vector<std::string> folders;               // the subfolders that stand, without "/"
    std::vector<std::string> playlists;             // the playlists for players that stand
};

// The manifests of a job: first the journal of everything the job may leave behind, also when it
// is killed (planned copies as not yet trusted, moved copies with every place they may stand at,
// copies being removed), then the record of what it left.
class CManifestWriter
{
public:
    explicit CManifestWriter(const JobPlan& job);

    // True when the job changes nothing in the folder and so writes no manifest at all.
    bool WritesNothing() const;
    std::string Journal() const;
    // What the job left: for the songs a stopped job did not reach, the earlier copies they keep,
    // wherever those wait. Copies made by a job whose writing the disk failed are not trusted.
    // While it runs (result.running), what it has done so far, and the journal's rest.
    std::string Record(const ExecutionResult& result) const;

private:
    void JournalRecord(size_t index, CManifest::Copy& record) const;
    void RemovalRecord(size_t index, CManifest::Copy& record) const;
    std::vector<std::string> Folders() const;
    bool NewPlaylist() const;

    const JobPlan& m_job;
};
