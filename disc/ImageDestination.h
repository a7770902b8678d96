#pragma once

#include <string>
#include <vector>

#include "DiscSplit.h"
#include "output/JobPlan.h"
#include "output/SongDestination.h"

class CPlanExecutor;

// A disc image as the job's destination: a song taken as it is goes into the image from its own
// file, which the image library reads while it writes the image (no copy is made); what is
// converted or retagged is made in the job's folder, a scratch folder beside the image.
class CImageDestination : public CSongDestination
{
public:
    explicit CImageDestination(size_t songs);

    int TakeAsItIs(size_t index, const std::string& song, const std::string& destination, platform::FileCopier& copier,
        std::string& reason) override;
    bool MakesCopies() const override { return false; }

    // The files of the image as the plan expects them, before anything is made: each planned song
    // under its name, with its likely size; a song to be made has no path yet.
    static std::vector<DiscFile> PlannedFiles(const JobPlan& job);

    // The files of the image once the songs had their turns, in playlist order: each song that
    // stands, under the name it took, with the file its bytes are in; then the playlist for
    // players, where one was written.
    std::vector<DiscFile> Files(const JobPlan& job, const CPlanExecutor& executor, bool withPlaylist) const;

private:
    std::vector<std::string> m_sources; // each song taken as it is: its own file
};
