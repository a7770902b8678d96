#pragma once

#include <string>

#include "JobStep.h"
#include "output/FolderDestination.h"

// A folder of copies: the songs copied into the output folder itself, flushed and recorded in its
// manifest, and read back where asked.
class CFolderStep : public CJobStep
{
public:
    CFolderStep(std::string target, bool verify, CJobWindow& window);

    const std::string& Workplace() const override { return m_target; }
    bool Prepare() override { return true; }
    bool Check(JobPlan&) override { return true; }
    CSongDestination& Destination() override { return m_destination; }
    int WorkMessage() const override;

    // "done", and "N songs were copied" after a stop, mean on the disk, also for a USB stick that
    // is pulled out right after; then the manifest records what the disk holds, or after a failed
    // flush, that the copies made are not to be kept.
    bool Flush(const JobPlan& job, const CPlanExecutor& executor, platform::FileSystemFlush& flush) override;
    void ShowStop(CPlanExecutor::Stop stop, const CPlanExecutor& executor, const CJobReporter& reporter,
        const JobOutcome& outcome) override;
    // The manifest written, and where asked, every copy read back.
    bool Make(const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome) override;
    std::string OutcomeText(const JobOutcome& outcome, bool updated) const override;
    bool LineOpen() const override { return true; }

    std::string PlannedPlace() const override { return m_target; }
    std::optional<DiscPreview> Preview(const JobPlan&) const override;

private:
    bool VerifyCopies(const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome);

    std::string m_target;
    bool m_verify;
    CJobWindow& m_window;
    CFolderDestination m_destination;
    int m_manifestError = 0; // why the manifest could not be written, told after a stop's message
};
