#include "FolderStep.h"

#include <cerrno>

#include "DiscStep.h"
#include "JobReporter.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "platform/CopyVerifier.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FileSystemFlush.h"
#include "platform/Interruption.h"

using MessageCatalogue::Format;

namespace {

// The catalogue entry that says why the loop ended early.
int StopMessage(CPlanExecutor::Stop stop)
{
    switch (stop) {
    case CPlanExecutor::Stop::kDiskFull:
        return MessageCatalogue::kDiskFull;
    case CPlanExecutor::Stop::kInterrupted:
        return MessageCatalogue::kInterrupted;
    case CPlanExecutor::Stop::kDeviceFailed:
        return MessageCatalogue::kDeviceFailed;
    case CPlanExecutor::Stop::kNone:
        break;
    }
    return 0;
}

} // namespace

CFolderStep::CFolderStep(std::string target, bool verify, CJobWindow& window)
    : m_target(std::move(target))
    , m_verify(verify)
    , m_window(window)
{ }

int CFolderStep::WorkMessage() const
{
    return MessageCatalogue::kCopying;
}

bool CFolderStep::Flush(const JobPlan& job, const CPlanExecutor& executor, platform::FileSystemFlush& flush)
{
    // A write error that a checkpoint's flush reported is reported to no later flush.
    int flushError = flush.Flush();
    flushError = flushError != 0 ? flushError : executor.CheckpointFlushError();
    const std::string manifest = executor.ManifestText(flushError == 0);
    m_manifestError = job.updates && manifest == job.earlierText
        ? 0
        : platform::ReplaceFileDurably(m_target + CManifest::kFileName, manifest);
    if (flushError != 0) {
        m_window.FailWithText(
            Format(MessageCatalogue::kNotFlushed, m_window.Shown(m_target), platform::ErrorText(flushError),
                m_window.Shown(executor.FirstCopy().empty() ? m_target : executor.FirstCopy())));
        return false;
    }
    return true;
}

void CFolderStep::ShowStop(
    CPlanExecutor::Stop stop, const CPlanExecutor& executor, const CJobReporter& reporter, const JobOutcome& outcome)
{
    const std::string place = m_window.Shown(m_target);
    std::string text = stop == CPlanExecutor::Stop::kDeviceFailed
        ? Format(MessageCatalogue::kDeviceFailed, place, platform::ErrorText(executor.DeviceError()), outcome.copied)
        : MessageCatalogue::Format(StopMessage(stop), outcome.copied, place);
    if (outcome.removedFirst > 0) {
        text = Format(MessageCatalogue::kRemovedFirst, outcome.removedFirst) + text;
        for (const std::string& song : executor.GoneSongs()) {
            m_window.NoteCopyFailure(song, MessageCatalogue::Load(MessageCatalogue::kGoneFromTheDevice));
        }
    }
    m_window.FailWithText(reporter.FailuresText(outcome) + text);
}

bool CFolderStep::Make(const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome)
{
    if (m_manifestError != 0) {
        m_window.FailWithText(Format(MessageCatalogue::kManifestNotWritten,
            m_window.Shown(m_target + CManifest::kFileName), platform::ErrorText(m_manifestError)));
        return false;
    }
    return !m_verify || VerifyCopies(job, executor, reporter, outcome);
}

// Reads every copy made by this job back from the disk, after the flush, and compares it with its
// song; a copy that differs, or that cannot be read back, is a failed copy, named with its song;
// any such copy ends the job with the count and the first of them.
bool CFolderStep::VerifyCopies(
    const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome)
{
    m_window.ShowProgressMessage(MessageCatalogue::kDone);
    m_window.AppendMessage(MessageCatalogue::kVerifying);
    m_window.MarkProgressBase();
    platform::CopyVerifier verifier;
    int verified = 0;
    int differing = 0;
    std::string firstDiffering;
    for (size_t index = 0; index < job.copies->songs.size(); ++index) {
        const std::string& copy = executor.Destination(index);
        const PlannedSong& planned = job.copies->songs[index];
        // Kept copies were read back by the job that made them; an MP3 has no song to compare with.
        if (copy.empty() || planned.action != PlannedSong::Action::kCopy) {
            continue;
        }
        const std::string& song = job.songs.present[planned.song];
        m_window.ShowProgress(std::to_string(++verified));
        m_window.Repaint();
        const int error = verifier.Verify(song, copy);
        if (error == EINTR && platform::Interruption::Requested()) {
            m_window.FailWithText(reporter.FailuresText(outcome)
                + Format(MessageCatalogue::kInterrupted, outcome.copied, m_window.Shown(m_target)));
            return false;
        }
        if (error != 0) {
            --outcome.copied;
            ++outcome.failed;
            firstDiffering = differing++ == 0 ? copy : firstDiffering;
            reporter.SongFailed(song, platform::ErrorText(error));
        }
    }
    if (differing > 0) {
        m_window.FailWithText(Format(
            MessageCatalogue::kCopiesDiffer, differing, m_window.Shown(m_target), m_window.Shown(firstDiffering)));
        return false;
    }
    return true;
}

// How many songs were copied (converted and kept among them, where there are such) and where.
std::string CFolderStep::OutcomeText(const JobOutcome& outcome, bool updated) const
{
    return CopiedText(outcome, updated, m_window.Shown(m_target));
}

std::optional<DiscPreview> CFolderStep::Preview(const JobPlan&) const
{
    return std::nullopt;
}
