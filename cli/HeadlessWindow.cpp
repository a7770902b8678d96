#include "HeadlessWindow.h"

namespace {

constexpr const char* kClearLine = "\r\033[K";

} // namespace

CHeadlessWindow::CHeadlessWindow(std::ostream& progress, bool progressIsTerminal)
    : m_progress(progress)
    , m_terminal(progressIsTerminal)
{ }

void CHeadlessWindow::UpdateStatus()
{
    if (m_strStatus.compare(0, m_printed.size(), m_printed) != 0) {
        // A new text, not a continuation: start its lines afresh.
        EndProgress();
        m_printed.clear();
    }
    const size_t lastLineFeed = m_strStatus.rfind('\n');
    const size_t completeEnd = lastLineFeed == std::string::npos ? 0 : lastLineFeed + 1;
    if (completeEnd > m_printed.size()) {
        if (m_lineOpen) {
            m_progress << kClearLine;
            m_lineOpen = false;
        }
        m_progress.write(
            m_strStatus.data() + m_printed.size(), static_cast<std::streamsize>(completeEnd - m_printed.size()));
        m_printed.assign(m_strStatus, 0, completeEnd);
    }
    if (m_terminal) {
        const std::string_view tail = std::string_view(m_strStatus).substr(completeEnd);
        m_progress << kClearLine << tail;
        m_lineOpen = !tail.empty();
    }
    m_progress.flush();
}

// Without a terminal the counter cannot rewrite its line: each copy gets a line of its own.
void CHeadlessWindow::ShowProgress(const std::string& s)
{
    CStatusWindow::ShowProgress(s);
    if (!m_terminal) {
        const size_t lastLineFeed = m_strStatus.rfind('\n');
        m_progress << std::string_view(m_strStatus).substr(lastLineFeed == std::string::npos ? 0 : lastLineFeed + 1)
                   << '\n';
    }
}

void CHeadlessWindow::NoteCopyFailure(const std::string& song, const std::string& reason)
{
    EndProgress();
    m_progress << "Could not copy " << song << ": " << reason << '\n';
}

void CHeadlessWindow::EndProgress()
{
    if (m_lineOpen) {
        m_progress << '\n';
        m_lineOpen = false;
    }
    m_progress.flush();
}
