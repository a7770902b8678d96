#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/DirectoryClearer.h"
#include "platform/FileSystem.h"

namespace platform {
class FileCopier;
}

class CJobQuestions;
class CJobSettings;
class CJobWindow;
struct CopyProgress;
class CPlaylistReader;
class CSongList;

// How a copy job ended, for front ends that report more than the status text (exit statuses).
struct JobOutcome
{
    enum class End { kFinished, kStopped };
    End end = End::kStopped;
    int copied = 0;
    int failed = 0;
};

// The songs of a playlist after the search for their files: the files found, in playlist order,
// and the entries that name no file.
struct FoundSongs
{
    std::vector<std::string> present;
    std::vector<std::string> missing;
    std::vector<platform::SourceFile> files; // what the search saw of each present song
};

// The room that the copies of a job take and the room that their file system has left.
struct RoomNeeded
{
    unsigned long long needed = 0;
    unsigned long long free = 0;
    bool known = false; // the file system told its free room
    bool Enough() const { return !known || needed <= free; }
};

// One copy that a job would make: the song and where its copy would go.
struct PlannedCopy
{
    std::string song;
    std::string destination;
};

// The application object: runs the copy job for one playlist at a time, reporting every step to
// its window and asking its questions through the front end that owns it.
class CZobrelApp
{
public:
    CZobrelApp(CJobWindow& mainWindow, CJobQuestions& questions);
    ~CZobrelApp();

    // The whole copy job for one playlist: read, check presence, prepare the output folder, copy.
    JobOutcome ProcessPlaylist(const std::string& playlistPath);

    // The copies the job would make, without asking, preparing or copying anything. The missing
    // songs go to `missing`, the room the copies need and have to `room`. Ends like a job (through
    // the window) when the playlist gives no songs.
    bool PlanCopies(const std::string& playlistPath, std::vector<PlannedCopy>& copies,
        std::vector<std::string>& missing, RoomNeeded& room);

    // The output folder for the playlist whose parts were split last; it ends with a separator.
    std::string GetTargetDirectory();

    // Deletes everything inside the folder, then the folder itself; reports what had to stay.
    platform::ClearReport ClearDirectory(const std::string& folder);

    // The index of the first digit of the first run of ASCII digits in title, or -1 when there is
    // none; length receives the length of that run, or -1.
    static int FindNumber(std::string_view title, int& length);

private:
    void SplitPlaylistPath(const std::string& playlistPath);
    std::unique_ptr<CPlaylistReader> ReadSongs(const std::string& playlistPath);
    FoundSongs FindSongs(const CSongList& songs, const std::string& playlistPath, const CJobSettings& settings);
    // What the copy loop made: its first copy, from which on a failed flush leaves nothing to trust,
    // and, when copies are verified, each song's copy (empty where there is none).
    struct CopiesMade
    {
        std::string first;
        std::vector<std::string> destinations;
    };
    int CopySongs(const FoundSongs& songs, const std::string& target, const CJobSettings& settings,
        platform::FileCopier& copier, CopyProgress& progress, JobOutcome& outcome, CopiesMade& made);
    bool VerifyCopies(const FoundSongs& songs, const std::string& target, const CopiesMade& made, JobOutcome& outcome);
    bool PrepareTarget(const CJobSettings& settings, const std::string& target, const std::string& playlistPath,
        const FoundSongs& songs);
    static RoomNeeded RoomFor(
        const FoundSongs& songs, const std::string& target, const CJobSettings& settings, bool erasing);
    int RefusalToErase(
        const std::string& target, const std::string& playlistPath, const std::vector<std::string>& songs);
    bool IsInside(const std::string& path, const std::string& canonicalFolder);
    std::string Shown(const std::string& name) const;

    CJobWindow* m_pMainWnd;
    CJobQuestions* m_pQuestions;

    // The parts of the most recently dropped playlist's path.
    std::string m_szDrive;
    std::string m_szDir;
    std::string m_szFname;
    std::string m_szExt;

    // Canonical forms of song folders, looked up once per folder while checking a target.
    std::unordered_map<std::string, std::string> m_canonicalFolders;
};
