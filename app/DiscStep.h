#pragma once

#include <memory>
#include <string>
#include <vector>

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

class CJobQuestions;
class CJobSettings;
class CJobWindow;
class CPlanExecutor;
class CSongDestination;

// The disc's part of a copy job, told in the job's window: where the job makes what it must make
// (a scratch folder beside the disc's image), whether the discs fit and have room, then the images
// written and burned, each step shown as it goes and each failure as the job's last word. A data
// disc (CImageStep) or an Audio CD (CAudioCdStep).
class CDiscStep : public CDiscJob::Listener
{
public:
    // The disc step of a job whose output folder would be target ("…/Road/"), when the settings
    // make an image or an Audio CD (CJobKind); null otherwise, or when the job ended here
    // (failed says so, with its message shown).
    static std::unique_ptr<CDiscStep> Open(const CJobSettings& settings, const std::string& target,
        const std::string& playlistName, CJobWindow& window, CJobQuestions& questions, bool& failed);

    ~CDiscStep() override = default;

    // Before anything is written: a drive to burn on is there where burning is asked for, and the
    // job's folder, the scratch folder, is cleared of what a killed job left (and goes with the
    // job). False when the job ended here, with its message shown.
    bool Prepare();
    virtual const std::string& Scratch() const = 0;
    // The disc's file as for one disc: the image, or the Audio CD's sheet.
    virtual const std::string& Image() const = 0;

    // Whether the planned songs fit on discs, and what the room check asks for. False when a song
    // takes more than a disc, with the message shown.
    virtual bool Check(JobPlan& job) = 0;

    // Where the executor puts the songs; what the window says while it does.
    virtual CSongDestination& Destination() = 0;
    virtual int WorkMessage() const;

    // The discs that the job would write, as far as the plan knows them.
    virtual DiscPreview Preview(const JobPlan& job) const = 0;

    // The discs of what the job made, written and (when asked) burned. False when the job ended
    // here, with its message shown.
    virtual bool Make(const JobPlan& job, const CPlanExecutor& executor) = 0;

    // Where the songs went, for the job's last line: the image, or the images of a split.
    std::string Place() const;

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
