#pragma once

#include <ostream>
#include <string>

#include "app/StatusWindow.h"

// The job window of a run without a display, drawing on standard error. On a terminal the last
// line of the status text is one live line, rewritten as the job goes and cleared at the end, so
// that only the final status (printed by the front end) stays. Otherwise, for logs, each line of
// the status text is written once it is complete, and each copy gets a line of its own.
class CHeadlessWindow : public CStatusWindow
{
public:
    // terminalWidth: the columns of the terminal, or 0 when progress goes to no terminal.
    CHeadlessWindow(std::ostream& progress, int terminalWidth);

    void ShowProgress(const std::string& s) override;
    void NoteCopyFailure(const std::string& song, const std::string& reason) override;

    // Clears the live line, before a question or at the end.
    void EndProgress();

protected:
    void UpdateStatus() override;

private:
    void DrawLiveLine();
    void WriteCompletedLines();

    std::ostream& m_progress;
    size_t m_terminalWidth;
    std::string m_printed;   // log mode: the complete lines of the status text already written
    bool m_lineOpen = false; // terminal mode: a live line stands on the terminal
};
