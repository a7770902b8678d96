#pragma once

#include <ostream>
#include <string>

#include "app/StatusWindow.h"

// The job window of a run without a display: the status text grows on standard error as the job
// goes, the copy counter rewriting one line when that is a terminal, a line per copy otherwise.
class CHeadlessWindow : public CStatusWindow
{
public:
    CHeadlessWindow(std::ostream& progress, bool progressIsTerminal);

    void ShowProgress(const std::string& s) override;
    void NoteCopyFailure(const std::string& song, const std::string& reason) override;

    // Ends a counter line left open on the terminal.
    void EndProgress();

protected:
    void UpdateStatus() override;

private:
    std::ostream& m_progress;
    bool m_terminal;
    std::string m_printed;   // the complete lines of the status text already written
    bool m_lineOpen = false; // a partial line stands on the terminal
};
