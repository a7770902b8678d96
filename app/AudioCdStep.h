#pragma once

#include <memory>
#include <string>
#include <vector>

#include "DiscStep.h"
#include "disc/AudioCdDestination.h"
#include "disc/AudioCdJob.h"

// An Audio CD's part of a job: the songs decoded into the raw images of discs of so many minutes,
// each with its CUE sheet and CD-TEXT, in place of the folder, and burned when asked.
class CAudioCdStep : public CDiscStep
{
public:
    // The step for the settings; null when the disc size names no minutes, with the message shown.
    static std::unique_ptr<CDiscStep> Open(const CJobSettings& settings, const std::string& target,
        const std::string& playlistName, CJobWindow& window, CJobQuestions& questions, bool& failed);

    CAudioCdStep(AudioCdJobSettings settings, CJobWindow& window, CJobQuestions& questions);

    const std::string& Scratch() const override { return m_cd.Scratch(); }
    const std::string& Image() const override { return m_cd.Sheet(); }

    // A song longer than a disc is refused before anything is written; the room asked for is the
    // discs' images, and the songs decoded ahead of their turns.
    bool Check(JobPlan& job) override;
    CSongDestination& Destination() override { return *m_destination; }
    int WorkMessage() const override;

    // The discs as the songs' lengths in their files place them.
    DiscPreview Preview(const JobPlan& job) const override;
    bool Make(const JobPlan& job, const CPlanExecutor& executor) override;

private:
    bool NoDriveToBurn() const override { return m_cd.NoDriveToBurn(); }
    platform::ClearReport TakeScratch() override { return m_cd.TakeScratch(); }
    const std::vector<std::string>& Written() const override { return m_cd.Sheets(); }
    std::vector<unsigned long long> PlannedSamples(const JobPlan& job) const;

    CAudioCdJob m_cd;
    std::unique_ptr<CAudioCdDestination> m_destination;
};
