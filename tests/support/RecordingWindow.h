#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/JobQuestions.h"
#include "app/StatusWindow.h"
#include "output/CopyProgress.h"

// A job window that keeps a log of every operation the job calls, with its argument, and the
// status text as a window would show it.
class CRecordingWindow : public CStatusWindow
{
public:
    void ShowMessage(int n) override;
    void AppendMessage(int n) override;
    void AppendText(const std::string& s) override;
    void MarkProgressBase() override;
    void ShowProgress(const std::string& s) override;
    void ShowProgressMessage(int n) override;
    void FailWithMessage(int n) override;
    void FailWithText(const std::string& s) override;
    void FinishJob() override;
    void NoteCopyFailure(const std::string& song, const std::string& reason) override;
    void NoteLeftOut(const std::vector<std::string>& songs) override;
    void NoteMissing(const std::vector<std::string>& songs) override;
    void NoteProgress(const CopyProgress& progress) override { lastProgress = progress; }

    std::vector<std::string> log;

    // The log, a line an operation, for a failed test's message.
    std::string Logged() const;
    std::vector<std::string> statusWhileCopying; // the status text at each ShowProgress
    std::optional<CopyProgress> lastProgress;
    bool acknowledgeShown = false;
    bool inputEnabled = true;

protected:
    void EnableInput(bool on) override { inputEnabled = on; }
    void ShowAcknowledge() override { acknowledgeShown = true; }
};

// A recording window during whose job something changes behind its back (another program at
// work): as the progress shows at (a song's number), or with at "#N", as message N is shown.
class CChangingWindow : public CRecordingWindow
{
public:
    CChangingWindow(std::string at, std::function<void()> change)
        : m_at(std::move(at))
        , m_change(std::move(change))
    { }
    void ShowProgress(const std::string& s) override;
    void AppendMessage(int n) override;

private:
    std::string m_at;
    std::function<void()> m_change;
};

// Answers the job's questions from a script and keeps what they were asked.
class CScriptedQuestions : public CJobQuestions
{
public:
    int AskMissingFiles(const std::vector<std::string>& missing) override;
    int AskYesNo(const std::string& question) override;

    int missingFilesAnswer = DialogResult::kOk;
    int yesNoAnswer = DialogResult::kYes;
    std::vector<std::vector<std::string>> missingFilesAsked;
    std::vector<std::string> yesNoAsked;
};
