#include "DiscStep.h"

#include <cerrno>

#include "AudioCdStep.h"
#include "ImageStep.h"
#include "JobKind.h"
#include "JobQuestions.h"
#include "JobReporter.h"
#include "JobSettings.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "disc/DiscSize.h"
#include "platform/FileError.h"
#include "platform/PathParts.h"

using MessageCatalogue::Format;

std::unique_ptr<CJobStep> CDiscStep::Open(const CJobSettings& settings, const CJobKind& kind, const std::string& target,
    const std::string& playlistName, CJobWindow& window, CJobQuestions& questions)
{
    if (kind.makes == CJobKind::Makes::kAudioCd) {
        return CAudioCdStep::Open(settings, kind, target, playlistName, window, questions);
    }
    DiscJobSettings disc;
    if (!kind.disc.empty() && !(disc.capacity = DiscSize::Parse(kind.disc))) {
        window.FailWithText(Format(MessageCatalogue::kDiscSizeUnknown, window.Shown(kind.disc)));
        return nullptr;
    }
    disc.image = target.substr(0, target.size() - 1) + ".iso";
    disc.volume = playlistName;
    disc.isoLevel = kind.output.player.letters == PlayerProfile::Letters::kOld ? 1 : 2;
    disc.verify = settings.m_bVerifyCopies;
    disc.burn = kind.burns;
    disc.drive = settings.m_strBurnDrive;
    return std::make_unique<CImageStep>(std::move(disc), window, questions);
}

CDiscStep::CDiscStep(CJobWindow& window, CJobQuestions& questions)
    : m_window(window)
    , m_questions(questions)
{ }

bool CDiscStep::Prepare()
{
    // Burning on this machine without a drive is refused before anything is written.
    if (NoDriveToBurn()) {
        m_window.FailWithMessage(MessageCatalogue::kNoDriveToBurn);
        return false;
    }
    if (const platform::ClearReport report = TakeScratch(); !report.Complete()) {
        m_window.FailWithText(Format(MessageCatalogue::kTargetNotErased, m_window.Shown(report.firstLeft),
            report.firstReason, static_cast<int>(report.leftCount), m_window.Shown(Workplace())));
        return false;
    }
    return true;
}

int CDiscStep::WorkMessage() const
{
    return MessageCatalogue::kCopying;
}

void CDiscStep::ShowStop(
    CPlanExecutor::Stop stop, const CPlanExecutor& executor, const CJobReporter& reporter, const JobOutcome& outcome)
{
    const std::string image = m_window.Shown(Image());
    const int error = stop == CPlanExecutor::Stop::kDiskFull ? ENOSPC : executor.DeviceError();
    m_window.FailWithText(reporter.FailuresText(outcome)
        + (stop == CPlanExecutor::Stop::kInterrupted
                ? Format(MessageCatalogue::kImageStopped, image)
                : Format(MessageCatalogue::kImageNotWritten, image, platform::ErrorText(error))));
}

bool CDiscStep::Make(const JobPlan& job, const CPlanExecutor& executor, CJobReporter&, JobOutcome&)
{
    return MakeDiscs(job, executor);
}

std::string CDiscStep::OutcomeText(const JobOutcome& outcome, bool) const
{
    return CopiedText(outcome, false, Place());
}

std::string CDiscStep::PlannedPlace() const
{
    return Image() + platform::kNativeSeparator;
}

std::string CDiscStep::Place() const
{
    std::string place;
    for (const std::string& image : Written()) {
        place += (place.empty() ? "" : ", ") + m_window.Shown(image);
    }
    return place;
}

// A step's line, whose share done follows it until its "done".
void CDiscStep::BeginLine(const std::string& text)
{
    m_window.AppendText(text);
    m_window.MarkProgressBase();
    m_shownShare = -1;
}

// The share done in whole percents, shown as it changes: a terminal that keeps every line gets
// at most a hundred.
void CDiscStep::ShowShare(double share)
{
    const int percent = static_cast<int>(share * 100);
    if (percent != m_shownShare) {
        m_shownShare = percent;
        m_window.ShowProgress(std::to_string(percent) + "%");
        m_window.Repaint();
    }
}

void CDiscStep::WritingImage(const std::string& image, unsigned long long bytes)
{
    BeginLine(Format(MessageCatalogue::kWritingImage, m_window.Shown(image), DiscSize::Text(bytes)));
}

void CDiscStep::ImageProgress(unsigned long long written, unsigned long long bytes)
{
    ShowShare(bytes == 0 ? 1.0 : static_cast<double>(written) / static_cast<double>(bytes));
}

void CDiscStep::ImageWritten(const std::string&)
{
    m_window.ShowProgressMessage(MessageCatalogue::kDone);
}

void CDiscStep::VerifyingImage(const std::string&)
{
    m_window.AppendMessage(MessageCatalogue::kVerifying);
    m_window.MarkProgressBase();
}

void CDiscStep::ImageVerified(const std::string&)
{
    m_window.ShowProgressMessage(MessageCatalogue::kDone);
}

bool CDiscStep::NextDisc(const std::string& image, const std::string& drive)
{
    return m_questions.AskYesNo(Format(MessageCatalogue::kNextDisc, m_window.Shown(image), m_window.Shown(drive)))
        == DialogResult::kYes;
}

void CDiscStep::Burning(const std::string& image, const std::string&)
{
    BeginLine(Format(MessageCatalogue::kBurning, m_window.Shown(image)));
}

void CDiscStep::BurnProgress(double share)
{
    ShowShare(share);
}

void CDiscStep::Burned(const std::string&, bool compared)
{
    m_window.ShowProgressMessage(compared ? MessageCatalogue::kBurnedAndCompared : MessageCatalogue::kDone);
}

// The job's last word where the disc step ended it.
void CDiscStep::Fail(const CDiscJob::Failure& failure)
{
    using Kind = CDiscJob::Failure::Kind;
    const std::string path = m_window.Shown(failure.path);
    switch (failure.kind) {
    case Kind::kTooLarge:
        m_window.FailWithText(Format(
            MessageCatalogue::kSongLargerThanDisc, path, DiscSize::Text(failure.bytes), DiscSize::Text(failure.free)));
        break;
    case Kind::kNoRoom:
        m_window.FailWithText(
            Format(MessageCatalogue::kImageNoRoom, path, DiscSize::Text(failure.bytes), DiscSize::Text(failure.free)));
        break;
    case Kind::kNotWritten:
        if (failure.left.empty()) {
            m_window.FailWithText(Format(MessageCatalogue::kImageNotWritten, path, failure.reason));
        } else {
            std::string left;
            for (const std::string& file : failure.left) {
                left += (left.empty() ? "" : ", ") + m_window.Shown(file);
            }
            m_window.FailWithText(Format(MessageCatalogue::kImagePartLeft, path, failure.reason, left));
        }
        break;
    case Kind::kStopped:
        m_window.FailWithText(Format(MessageCatalogue::kImageStopped, path));
        break;
    case Kind::kDiffers:
        m_window.FailWithText(Format(
            MessageCatalogue::kCopiesDiffer, static_cast<int>(failure.bytes), path, m_window.Shown(failure.reason)));
        break;
    case Kind::kNoDrive:
        m_window.FailWithText(Format(MessageCatalogue::kNoDrive, path));
        break;
    case Kind::kNotBurned:
        m_window.FailWithText(Format(MessageCatalogue::kNotBurned, path, failure.reason));
        break;
    case Kind::kStoppedBeforeBurning:
        m_window.FailWithText(Format(MessageCatalogue::kStoppedBeforeBurning, path));
        break;
    case Kind::kNone:
        break;
    }
}
