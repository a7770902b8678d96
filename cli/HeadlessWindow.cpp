#include "HeadlessWindow.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "PrintableText.h"
#include "app/TextFormat.h"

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
        if (!m_inProgress) {
            m_copy.reset(); // the copying is over, or was never under way
        }
    } else {
        QueueCompletedLines();
    }
    Flush(!m_inProgress);
}

void CHeadlessWindow::NoteProgress(const CopyProgress& progress)
{
    if (m_terminalWidth == 0) {
        return;
    }
    if (!m_copy) {
        m_copyStart = std::chrono::steady_clock::now();
    }
    m_copy = progress;
    m_liveLineChanged = true;
    // The last count is always shown, however soon it follows the one before.
    Flush(progress.songsDone == progress.songsTotal && progress.bytesOnDisk >= progress.bytesTotal);
}

// The last line of the status text and, while copying, how far it has come, fitted to the
// terminal's width: "Copying files... 051 of 150 (34%, 120 MB of 350 MB, 12 MB/s, 0:20 left)". The
// song's number is the status text's own; the rest counts the same way. What does not fit goes,
// the rate first, then the bytes; the count, the share done and the time left stay. Once every
// song had its turn and the disk still writes, the line says so. On a very narrow terminal only the
// count and the time left stay.
std::string CHeadlessWindow::LiveLine(size_t width) const
{
    std::string line(LastLine(m_strStatus));
    if (!m_copy) {
        return line;
    }
    const CopyProgress& copy = *m_copy;
    line.append(" of ").append(std::to_string(copy.songsTotal));
    if (copy.Writing()) {
        line.append(", writing to the device");
    }
    const double secondsGone = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_copyStart).count();
    const std::optional<double> secondsLeft = copy.SecondsLeft(secondsGone);
    const std::string head = line + " (" + std::to_string(static_cast<int>(copy.Share() * 100)) + "%";
    const std::string left = secondsLeft ? ", " + TextFormat::Duration(*secondsLeft) + " left)" : ")";
    const std::string bytes = ", " + TextFormat::Size(copy.bytesOnDisk) + " of " + TextFormat::Size(copy.bytesTotal);
    const std::string rate = secondsLeft
        ? ", " + TextFormat::Size(static_cast<unsigned long long>(static_cast<double>(copy.bytesOnDisk) / secondsGone))
            + "/s"
        : std::string();
    // The fullest form that fits: the rate goes first, then the bytes.
    for (const std::string& middle : {bytes + rate, bytes, std::string()}) {
        if (head.size() + middle.size() + left.size() < width) {
            return head + middle + left;
        }
    }
    // A very narrow terminal: the count and the time left.
    return secondsLeft ? line + " (" + left.substr(2) : line;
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
    m_progress << "Could not copy " << PrintableText::Escaped(song) << ": " << reason << '\n';
}

void CHeadlessWindow::NoteLeftOut(const std::vector<std::string>& songs)
{
    EndProgress();
    for (const std::string& song : songs) {
        m_progress << "Left out: " << PrintableText::Escaped(song) << '\n';
    }
}

void CHeadlessWindow::NoteMissing(const std::vector<std::string>& songs)
{
    EndProgress();
    for (const std::string& song : songs) {
        m_progress << "Missing: " << PrintableText::Escaped(song) << '\n';
    }
}

std::string CHeadlessWindow::Shown(const std::string& name) const
{
    return PrintableText::Escaped(name);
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

std::string CHeadlessWindow::UnshownStatus() const
{
    const std::string status = StatusText();
    return status.starts_with(m_printed) ? status.substr(m_printed.size()) : status;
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
        m_pending.append(kClearLine).append(FitWidth(LiveLine(m_terminalWidth), m_terminalWidth));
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
