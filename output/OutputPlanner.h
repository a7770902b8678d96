#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "JobPlan.h"
#include "OutputSettings.h"

class CFolderSnapshot;
namespace platform {
class NamePolicy;
}

// What becomes of the output folder: updated in place or renewed, erased with or without a
// question, whether the room suffices, and whether erasing is refused. It decides from a snapshot
// of the folder and shows no messages; the job says what the decision means to the user.
class COutputPlanner
{
public:
    // Fills the job's plan: an update of an earlier job's folder when that is asked for and the
    // folder has a manifest, unless a copy would land on something that no job made; otherwise a
    // full run, which erases an existing folder first, asking unless cleaning is on and the folder
    // holds only what earlier jobs made. playlistTitle names the playlist for players.
    static void Decide(const OutputSettings& settings, const std::string& playlistTitle, const CFolderSnapshot& folder,
        const platform::NamePolicy& policy, JobPlan& job);

    // Why an existing output folder must not be erased: it is the file system's root, it is or
    // holds the home folder, or it holds the playlist or a present song at any depth (the job
    // would destroy its own input). files: what the search saw of each song, where it is known.
    enum class Refusal { kNone, kTooWide, kHoldsSongs };
    Refusal RefusalToErase(const std::string& target, const std::string& playlistPath,
        const std::vector<std::string>& songs, const std::vector<platform::SourceFile>& files = {});

private:
    static bool Clashes(const CCopyPlan& plan, const std::string& playlist, const CFolderSnapshot& folder,
        const platform::NamePolicy& policy);
    static RoomNeeded RoomFor(JobPlan& job, const CFolderSnapshot& folder);
    bool IsInside(
        const std::string& path, const std::string& canonicalFolder, const platform::SourceFile* seen = nullptr);

    // Canonical forms of song folders, looked up once per folder while checking a target.
    std::unordered_map<std::string, std::string> m_canonicalFolders;
};
