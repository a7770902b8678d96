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
    static std::unique_ptr<CJobStep> Open(const CJobSettings& settings, const CJobKind& kind, const std::string& target,
        const std::string& playlistName, CJobWindow& window, CJobQuestions& questions);

    CAudioCdStep(AudioCdJobSettings settings, CJobWindow& window, CJobQuestions& questions);

    const std::string& Workplace() const override { return m_cd.Scratch(); }
    // An Audio CD burned to a file is refused before anything is decoded.
    bool Prepare() override;
    const std::string& Image() const override { return m_cd.Sheet(); }

    // A song longer than a disc is refused before anything is written; the room asked for is the
    // discs' images, and the songs decoded ahead of their turns.
    bool Check(JobPlan& job) override;
    CSongDestination& Destination() override { return *m_destination; }
    int WorkMessage() const override;

    // The discs as the songs' lengths in their files place them.
    std::optional<DiscPreview> Preview(const JobPlan& job) const override;
    bool Make(const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome) override;
    // How many tracks the discs hold, and their sheets.
    std::string OutcomeText(const JobOutcome& outcome, bool updated) const override;

private:
    bool MakeDiscs(const JobPlan& job, const CPlanExecutor& executor) override;
    bool NoDriveToBurn() const override { return m_cd.NoDriveToBurn(); }
    platform::ClearReport TakeScratch() override { return m_cd.TakeScratch(); }
    const std::vector<std::string>& Written() const override { return m_cd.Sheets(); }
    std::vector<unsigned long long> PlannedSamples(const JobPlan& job) const;

    CAudioCdJob m_cd;
    std::string m_burnDrive; // where the discs are burned; empty where they are not
    bool m_evenLoudness = false;
    std::unique_ptr<CAudioCdDestination> m_destination;
};
