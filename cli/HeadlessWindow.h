#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "app/StatusWindow.h"

// The job window of a run without a display, drawing on standard error. On a terminal the last
// line of the status text is one live line, rewritten as the job goes and cleared at the end, so
// that only the final status (printed by the front end) stays. Otherwise, for logs, each line of
// the status text is written once it is complete, and each copy gets a line of its own. The copy
// counter is written at most every tenth of a second, so that progress costs the job nothing; on a
// terminal it also tells songs and bytes done of their totals, the rate and the time left, the
// bytes counted as they reach the disk.
class CHeadlessWindow : public CStatusWindow
{
public:
    // terminalWidth: the columns of the terminal, or 0 when progress goes to no terminal.
    CHeadlessWindow(std::ostream& progress, int terminalWidth);

    void ShowProgress(const std::string& s) override;
    void NoteCopyFailure(const std::string& song, const std::string& reason) override;
    void NoteLeftOut(const std::vector<std::string>& songs) override;
    void NoteMissing(const std::vector<std::string>& songs) override;
    void NoteProgress(const CopyProgress& progress) override;
    std::string Shown(const std::string& name) const override;

    // Writes what is pending and clears the live line, before a question or at the end.
    void EndProgress();

    // The status text, less the lines that were written as progress already (to a stream that is no
    // terminal, which keeps them): what a reader of both streams has not read yet.
    std::string UnshownStatus() const;

protected:
    void UpdateStatus() override;

private:
    void QueueCompletedLines();
    std::string LiveLine(size_t width) const;
    // Writes what is pending: at once when forced, else when the last write is long enough ago.
    void Flush(bool force);

    std::ostream& m_progress;
    size_t m_terminalWidth;
    std::string m_pending;          // text not yet written
    std::string m_printed;          // log mode: the complete lines of the status text already queued
    bool m_lineOpen = false;        // terminal mode: a live line stands on the terminal
    bool m_liveLineChanged = false; // terminal mode: the live line is to be redrawn
    bool m_inProgress = false;      // the update comes from the copy counter
    std::chrono::steady_clock::time_point m_lastWrite;
    std::optional<CopyProgress> m_copy; // terminal mode: the copying under way, shown in the live line
    std::chrono::steady_clock::time_point m_copyStart;
};
