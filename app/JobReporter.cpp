#include "JobReporter.h"

#include "JobWindow.h"
#include "MessageCatalogue.h"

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
