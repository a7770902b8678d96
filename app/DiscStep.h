#pragma once

#include <memory>
#include <string>
#include <vector>

#include "JobStep.h"
#include "disc/AudioCdLayout.h"
#include "disc/DiscJob.h"
#include "output/JobPlan.h"
#include "platform/DirectoryClearer.h"

// The discs a job would write, for its dry run: a data image's files and each disc's share of
// them; or an Audio CD's discs, each track a planned song in the plan's order.
struct DiscPreview
{
    std::vector<DiscFile> files;
    std::vector<DiscPart> discs;
    std::vector<AudioCdLayout::Disc> audio;
};

// The disc's part of a copy job, told in the job's window: where the job makes what it must make
// (a scratch folder beside the disc's image), whether the discs fit and have room, then the images
// written and burned, each step shown as it goes and each failure as the job's last word. A data
// disc (CImageStep) or an Audio CD (CAudioCdStep).
class CDiscStep : public CJobStep, public CDiscJob::Listener
{
public:
    // The disc step of a job that makes a disc (kind), whose output folder would be target
    // ("…/Road/"); null when the job ended here, with its message shown.
    static std::unique_ptr<CJobStep> Open(const CJobSettings& settings, const CJobKind& kind, const std::string& target,
        const std::string& playlistName, CJobWindow& window, CJobQuestions& questions);

    ~CDiscStep() override = default;

    // Before anything is written: a drive to burn on is there where burning is asked for, and the
    // job's folder, the scratch folder, is cleared of what a killed job left (and goes with the
    // job).
    bool Prepare() override;
    // The disc's file as for one disc: the image, or the Audio CD's sheet.
    virtual const std::string& Image() const = 0;

    int WorkMessage() const override;
    // The discs' images are flushed as each is written.
    bool Flush(const JobPlan&, const CPlanExecutor&, platform::FileSystemFlush&) override { return true; }
    void ShowStop(CPlanExecutor::Stop stop, const CPlanExecutor& executor, const CJobReporter& reporter,
        const JobOutcome& outcome) override;
    bool Make(const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome) override;
    std::string OutcomeText(const JobOutcome& outcome, bool updated) const override;
    // The disc step ends its own lines.
    bool LineOpen() const override { return false; }
    std::string PlannedPlace() const override;

    void WritingImage(const std::string& image, unsigned long long bytes) override;
    void ImageProgress(unsigned long long written, unsigned long long bytes) override;
    void ImageWritten(const std::string& image) override;
    void VerifyingImage(const std::string& image) override;
    void ImageVerified(const std::string& image) override;
    bool NextDisc(const std::string& image, const std::string& drive) override;
    void Burning(const std::string& image, const std::string& drive) override;
    void BurnProgress(double share) override;
    void Burned(const std::string& image, bool compared) override;

protected:
    CDiscStep(CJobWindow& window, CJobQuestions& questions);

    // The discs of what the job made, written and (when asked) burned. False when the job ended
    // here, with its message shown.
    virtual bool MakeDiscs(const JobPlan& job, const CPlanExecutor& executor) = 0;
    // Where the songs went, for the job's last line: the image, or the images of a split.
    std::string Place() const;

    virtual bool NoDriveToBurn() const = 0;
    virtual platform::ClearReport TakeScratch() = 0;
    // The discs written, in order.
    virtual const std::vector<std::string>& Written() const = 0;
    // The job's last word where the disc's part ended it.
    void Fail(const CDiscJob::Failure& failure);

    CJobWindow& m_window;
    CJobQuestions& m_questions;

private:
    void BeginLine(const std::string& text);
    void ShowShare(double share);

    int m_shownShare = -1; // the last share shown, in percent
};
