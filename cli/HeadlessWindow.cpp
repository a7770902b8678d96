#include "HeadlessWindow.h"

#include <string_view>

namespace {

constexpr std::string_view kClearLine = "\r\033[K";
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// The last line of a text, a line feed at its very end not counted.
std::string_view LastLine(std::string_view text)
{
    if (!text.empty() && text.back() == '\n') {
        text.remove_suffix(1);
    }
    const size_t lineFeed = text.rfind('\n');
    return lineFeed == std::string_view::npos ? text : text.substr(lineFeed + 1);
}

// Cuts a line to the terminal's width, never inside a UTF-8 character, so that it stays on one row.
std::string_view FitWidth(std::string_view line, size_t width)
{
    if (line.size() < width) {
        return line;
    }
    size_t end = width - 1;
    while (end > 0 && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) {
        --end;
    }
    return line.substr(0, end);
}

} // namespace

CHeadlessWindow::CHeadlessWindow(std::ostream& progress, int terminalWidth)
    : m_progress(progress)
    , m_terminalWidth(terminalWidth > 1 ? static_cast<size_t>(terminalWidth) : 0)
{ }

void CHeadlessWindow::UpdateStatus()
{
    if (m_terminalWidth > 0) {
        m_liveLineChanged = true;
    } else {
        QueueCompletedLines();
    }
    Flush(!m_inProgress);
}

void CHeadlessWindow::ShowProgress(const std::string& s)
{
    m_inProgress = true;
    CStatusWindow::ShowProgress(s);
    m_inProgress = false;
    if (m_terminalWidth == 0) {
        m_pending.append(LastLine(m_strStatus)).append(1, '\n');
        Flush(false);
    }
}

void CHeadlessWindow::NoteCopyFailure(const std::string& song, const std::string& reason)
{
    EndProgress();
    m_progress << "Could not copy " << song << ": " << reason << '\n';
}

void CHeadlessWindow::EndProgress()
{
    m_liveLineChanged = false;
    Flush(true);
    if (m_lineOpen) {
        m_progress << kClearLine;
        m_lineOpen = false;
    }
    m_progress.flush();
}

void CHeadlessWindow::QueueCompletedLines()
{
    if (m_strStatus.compare(0, m_printed.size(), m_printed) != 0) {
        m_printed.clear(); // a new text, not a continuation of the last one
    }
    const size_t lastLineFeed = m_strStatus.rfind('\n');
    const size_t completeEnd = lastLineFeed == std::string::npos ? 0 : lastLineFeed + 1;
    if (completeEnd > m_printed.size()) {
        m_pending.append(m_strStatus, m_printed.size(), completeEnd - m_printed.size());
        m_printed.assign(m_strStatus, 0, completeEnd);
    }
}

void CHeadlessWindow::Flush(bool force)
{
    const auto now = std::chrono::steady_clock::now();
    if (!force && now - m_lastWrite < kProgressInterval) {
        return;
    }
    if (m_liveLineChanged) {
        m_pending.append(kClearLine).append(FitWidth(LastLine(m_strStatus), m_terminalWidth));
        m_lineOpen = true;
        m_liveLineChanged = false;
    }
    if (!m_pending.empty()) {
        m_progress.write(m_pending.data(), static_cast<std::streamsize>(m_pending.size()));
        m_progress.flush();
        m_pending.clear();
    }
    m_lastWrite = now;
}
