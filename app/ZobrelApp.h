#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiscStep.h"
#include "output/JobPlan.h"
#include "output/PlanExecutor.h"
#include "platform/DirectoryClearer.h"
#include "platform/FileSystem.h"

struct CJobKind;
class CJobQuestions;
class CJobReporter;
class CJobStep;
class CJobSettings;
class CJobWindow;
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

    // The whole copy job for one playlist: read, find, plan, check, prepare, carry out, flush,
    // report. Where the songs go (a folder, or a disc's scratch folder) and what becomes of them
    // there is the job's step (CJobStep) for what the settings make (CJobKind).
    JobOutcome ProcessPlaylist(const std::string& playlistPath);

    // What the job would do, without asking, preparing or copying anything. Ends like a job
    // (through the window) when the playlist gives no songs.
    // For a disc image, the songs are planned into it as the job plans them (job.target is then the
    // image's path with a separator) and discs tells how they are split.
    bool PlanJob(const std::string& playlistPath, JobPlan& job, std::optional<DiscPreview>* discs = nullptr);

    // The jobs that follow are those of a member of a set of playlists on one device: the songs go
    // into folder ("…/stick/Road/"), which is updated in place and holds the playlist for players.
    void AsSetMember(std::string folder) { m_setFolder = std::move(folder); }

    // The output folder for the playlist whose parts were split last; it ends with a separator.
    std::string GetTargetDirectory();

    // Deletes everything inside the folder, then the folder itself; reports what had to stay.
    platform::ClearReport ClearDirectory(const std::string& folder);

private:
    void SplitPlaylistPath(const std::string& playlistPath);
    std::unique_ptr<CPlaylistReader> ReadSongs(const std::string& playlistPath, const CJobSettings& settings);
    std::string TargetDirectoryOf(const CJobSettings& settings) const;
    FoundSongs FindSongs(const CSongList& songs, const std::string& playlistPath, const CJobSettings& settings);
    bool SortByContent(
        const CJobSettings& settings, const CJobKind& kind, FoundSongs& songs, const media::SongConverter*& converter);
    bool MeasureLoudness(const CJobKind& kind, JobPlan& job, bool preview);
    void ShowLeftOut(const CJobSettings& settings, const std::vector<std::string>& leftOut);
    bool AcceptMissing(const CJobSettings& settings, const FoundSongs& songs);
    void Plan(const CJobKind& kind, JobPlan& job);
    bool CheckPlan(const std::string& playlistPath, const JobPlan& job, const CJobKind& kind);
    bool PlayerKnown(const CJobSettings& settings);
    bool WithinPlayerLimits(const JobPlan& job, const PlayerProfile& player);
    std::string EraseQuestion(const JobPlan& job) const;
    bool PrepareTarget(const JobPlan& job);
    CPlanExecutor::Stop CarryOut(
        const JobPlan& job, CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome);
    void Report(const JobPlan& job, const CJobStep& step, const CJobReporter& reporter, JobOutcome& outcome);
    void ShowWhatWasRead(const CJobSettings& settings, const CPlaylistReader& reader);
    bool Find(const CJobSettings& settings, const CJobKind& kind, const CPlaylistReader& reader,
        const std::string& playlistPath, JobPlan& job);
    bool WithinReach(const std::string& target, const std::string& playlistPath);
    std::string Shown(const std::string& name) const;

    CJobWindow* m_pMainWnd;
    CJobQuestions* m_pQuestions;

    // The parts of the most recently dropped playlist's path.
    std::string m_szDrive;
    std::string m_szDir;
    std::string m_szFname;
    std::string m_setFolder; // a set member's folder; empty for a job of its own
    std::string m_szExt;
};
