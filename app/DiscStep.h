#pragma once

#include <memory>
#include <string>

#include "disc/DiscJob.h"
#include "disc/ImageDestination.h"
#include "output/JobPlan.h"

// The discs a job would write, for its dry run: the image's files and each disc's share of them.
struct DiscPreview
{
    std::vector<DiscFile> files;
    std::vector<DiscPart> discs;
};

class CJobQuestions;
class CJobSettings;
class CJobWindow;
class CPlanExecutor;
class CSongDestination;

// The disc's part of a copy job, told in the job's window: where the job makes what it must make
// (the scratch folder beside the image), whether the discs fit and have room, then the images
// written and burned, each step shown as it goes and each failure as the job's last word.
class CDiscStep : public CDiscJob::Listener
{
public:
    // The disc step of a job whose output folder would be target ("…/Road/"), when the settings
    // ask for an image, a split or a burn; null otherwise, or when the job ended here (failed says
    // so, with its message shown).
    static std::unique_ptr<CDiscStep> Open(const CJobSettings& settings, const std::string& target,
        const std::string& playlistName, CJobWindow& window, CJobQuestions& questions, bool& failed);

    CDiscStep(DiscJobSettings settings, CJobWindow& window, CJobQuestions& questions);

    // Before anything is written: a drive to burn on is there where burning is asked for, and the
    // job's folder, the scratch folder, is cleared of what a killed job left (and goes with the
    // job). False when the job ended here, with its message shown.
    bool Prepare();
    const std::string& Scratch() const { return m_disc.Scratch(); }
    const std::string& Image() const { return m_disc.Image(); }

    // Whether the planned songs fit on discs and what the room check asks for: the images and the
    // songs made in the scratch folder, not a folder of every copy. False when a song takes more
    // than a disc, with the message shown. A split takes no playlist for players.
    bool Check(JobPlan& job);

    CSongDestination& Destination() { return m_destination; }

    // The discs that the job would write, as far as the plan knows them: each disc of songs taken
    // as they are confirmed by the image library, as the job confirms it.
    DiscPreview Preview(const JobPlan& job) const;

    // The images of what the job made, written and (when asked) burned. False when the job ended
    // here, with its message shown.
    bool Make(const JobPlan& job, const CPlanExecutor& executor);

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
    void Burned(const std::string& image) override;

private:
    void BeginLine(const std::string& text);
    void ShowShare(double share);
    void Fail(const CDiscJob::Failure& failure);

    CJobWindow& m_window;
    CJobQuestions& m_questions;
    CDiscJob m_disc;
    CImageDestination m_destination {0};
    int m_shownShare = -1; // the last share shown, in percent
};
