#include "JobReporter.h"

#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "output/CopyProgress.h"

CJobReporter::CJobReporter(CJobWindow& window)
    : m_window(window)
{ }

void CJobReporter::SongTurn(const std::string& number)
{
    m_window.ShowProgress(number);
    m_window.Repaint();
}

void CJobReporter::Progress(const CopyProgress& progress)
{
    m_window.NoteProgress(progress);
}

void CJobReporter::SongFailed(const std::string& song, const std::string& reason)
{
    if (m_firstFailedSong.empty()) {
        m_firstFailedSong = song;
        m_firstFailureReason = reason;
    }
    m_window.NoteCopyFailure(song, reason);
}

void CJobReporter::SongRenamed(const std::string& song, const std::string& refused, const std::string& name)
{
    m_renamed.push_back(MessageCatalogue::Format(
        MessageCatalogue::kNameRefused, m_window.Shown(refused), m_window.Shown(song), m_window.Shown(name)));
}

std::string CJobReporter::RenamedText() const
{
    std::string text;
    for (const std::string& line : m_renamed) {
        text += line;
    }
    return text;
}

void CJobReporter::Measuring(size_t songs)
{
    m_window.AppendText(MessageCatalogue::Format(MessageCatalogue::kMeasuring, static_cast<int>(songs)));
    m_window.MarkProgressBase();
}

void CJobReporter::Measured(size_t done, size_t songs)
{
    m_window.ShowProgress(std::to_string(done) + " / " + std::to_string(songs));
    CopyProgress progress;
    progress.songsTotal = static_cast<int>(songs);
    progress.songsDone = static_cast<int>(done);
    m_window.NoteProgress(progress);
}

void CJobReporter::SurveyDone()
{
    m_window.ShowProgressMessage(MessageCatalogue::kDone);
}

std::string CJobReporter::LoudnessText(const FoundSongs& found) const
{
    const LoudnessSurvey::Exceptions exceptions = LoudnessSurvey::ExceptionsOf(found, m_notMeasured, m_setQuieter);
    std::string text;
    for (const auto& [message, songs] : {std::pair {MessageCatalogue::kNotMeasured, &exceptions.unmeasured},
             std::pair {MessageCatalogue::kLoweredGain, &exceptions.lowered}}) {
        if (songs->empty()) {
            continue;
        }
        std::string part = MessageCatalogue::Format(message, static_cast<int>(songs->size()));
        for (const std::string& song : *songs) {
            part += "    " + m_window.Shown(song) + '\n';
        }
        text += part;
    }
    return text;
}

std::string CJobReporter::FailuresText(const JobOutcome& outcome) const
{
    if (outcome.failed == 0) {
        return {};
    }
    return MessageCatalogue::Format(
        MessageCatalogue::kCopiesFailed, outcome.failed, m_window.Shown(m_firstFailedSong), m_firstFailureReason);
}
