#pragma once

#include <memory>
#include <optional>
#include <string>

#include "output/JobPlan.h"
#include "output/PlanExecutor.h"

struct CJobKind;
class CJobQuestions;
class CJobReporter;
class CJobSettings;
class CJobWindow;
class CSongDestination;
struct DiscPreview;
namespace platform {
class FileSystemFlush;
} // namespace platform

// The part of a copy job that knows its destination, told in the job's window: where the songs
// are written, what the plan must keep to there, and what becomes of the copies once they stand.
// A folder of copies (CFolderStep), or discs (CDiscStep: a data image or an Audio CD).
class CJobStep
{
public:
    // The step for what the job makes, whose output folder would be target ("…/Road/"); null when
    // the job ended here, with its message shown.
    static std::unique_ptr<CJobStep> Open(const CJobSettings& settings, const CJobKind& kind, const std::string& target,
        const std::string& playlistName, CJobWindow& window, CJobQuestions& questions);

    virtual ~CJobStep() = default;

    // The folder the executor writes in: the output folder, or a disc's scratch folder.
    virtual const std::string& Workplace() const = 0;

    // Before the plan, with the folder held: what must hold for the destination to take songs at
    // all. False when the job ended here, with its message shown.
    virtual bool Prepare() = 0;

    // What the destination asks of the plan (the discs' sizes, the room they take). False when the
    // plan cannot be carried out there, with the message shown.
    virtual bool Check(JobPlan& job) = 0;

    // Where the executor puts the songs; what the window says while it does.
    virtual CSongDestination& Destination() = 0;
    virtual int WorkMessage() const = 0;

    // After the last copy: what the job wrote is on the disk, and recorded. False when the job
    // ended here, with its message shown.
    virtual bool Flush(const JobPlan& job, const CPlanExecutor& executor, platform::FileSystemFlush& flush) = 0;

    // Why the job ended before every song had its turn, after the failures so far.
    virtual void ShowStop(CPlanExecutor::Stop stop, const CPlanExecutor& executor, const CJobReporter& reporter,
        const JobOutcome& outcome)
        = 0;

    // What becomes of the copies once they stand: read back where asked, or the discs written and
    // burned. False when the job ended here, with its message shown.
    virtual bool Make(const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome)
        = 0;

    // The last line of a job that ran to its end: what it made of how many songs, and where.
    virtual std::string OutcomeText(const JobOutcome& outcome, bool updated) const = 0;

    // Whether the status's last line still waits for its "done" when the job reports.
    virtual bool LineOpen() const = 0;

    // For a dry run: where the plan's names are shown to go, and the discs it would write.
    virtual std::string PlannedPlace() const = 0;
    virtual std::optional<DiscPreview> Preview(const JobPlan& job) const = 0;

protected:
    // How many songs were copied to place, with those converted and kept among them.
    static std::string CopiedText(const JobOutcome& outcome, bool updated, const std::string& place);
};
