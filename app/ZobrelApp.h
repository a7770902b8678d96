#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "JobPlan.h"
#include "platform/DirectoryClearer.h"
#include "platform/FileSystem.h"

namespace platform {
class FileCopier;
class NamePolicy;
} // namespace platform

class CJobQuestions;
class CJobSettings;
class CJobWindow;
struct CopyProgress;
class CPlaylistReader;
class CSongList;
namespace media {
class SongConverter;
}

// The application object: runs the copy job for one playlist at a time, reporting every step to
// its window and asking its questions through the front end that owns it.
class CZobrelApp
{
public:
    CZobrelApp(CJobWindow& mainWindow, CJobQuestions& questions);
    ~CZobrelApp();

    // The whole copy job for one playlist: read, check presence, prepare the output folder, copy.
    JobOutcome ProcessPlaylist(const std::string& playlistPath);

    // What the job would do, without asking, preparing or copying anything. Ends like a job
    // (through the window) when the playlist gives no songs.
    bool PlanJob(const std::string& playlistPath, JobPlan& job);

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
    bool SortByContent(const CJobSettings& settings, FoundSongs& songs, const media::SongConverter*& converter);
    void ShowLeftOut(const CJobSettings& settings, const std::vector<std::string>& leftOut);
    void Decide(const CJobSettings& settings, JobPlan& job);
    bool PrepareTarget(const CJobSettings& settings, const std::string& playlistPath, JobPlan& job);
    static RoomNeeded RoomFor(const JobPlan& job);
    static bool Clashes(const CCopyPlan& plan, const std::string& target, const std::string& playlist,
        const platform::NamePolicy& policy);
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
