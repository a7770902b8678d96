#include "RecordingWindow.h"

void CRecordingWindow::ShowMessage(int n)
{
    log.push_back("ShowMessage(" + std::to_string(n) + ")");
    CStatusWindow::ShowMessage(n);
}

void CRecordingWindow::AppendMessage(int n)
{
    log.push_back("AppendMessage(" + std::to_string(n) + ")");
    CStatusWindow::AppendMessage(n);
}

void CRecordingWindow::AppendText(const std::string& s)
{
    log.push_back("AppendText(" + s + ")");
    CStatusWindow::AppendText(s);
}

void CRecordingWindow::MarkProgressBase()
{
    log.push_back("MarkProgressBase()");
    CStatusWindow::MarkProgressBase();
}

void CRecordingWindow::ShowProgress(const std::string& s)
{
    log.push_back("ShowProgress(" + s + ")");
    CStatusWindow::ShowProgress(s);
    statusWhileCopying.push_back(m_strStatus);
}

void CRecordingWindow::ShowProgressMessage(int n)
{
    log.push_back("ShowProgressMessage(" + std::to_string(n) + ")");
    CStatusWindow::ShowProgressMessage(n);
}

void CRecordingWindow::FailWithMessage(int n)
{
    log.push_back("FailWithMessage(" + std::to_string(n) + ")");
    CStatusWindow::FailWithMessage(n);
}

void CRecordingWindow::FailWithText(const std::string& s)
{
    log.push_back("FailWithText(" + s + ")");
    CStatusWindow::FailWithText(s);
}

void CRecordingWindow::FinishJob()
{
    log.push_back("FinishJob()");
    CStatusWindow::FinishJob();
}

void CRecordingWindow::NoteMissing(const std::vector<std::string>& songs)
{
    for (const std::string& song : songs) {
        log.push_back("NoteMissing(" + song + ")");
    }
}

void CRecordingWindow::NoteLeftOut(const std::vector<std::string>& songs)
{
    for (const std::string& song : songs) {
        log.push_back("NoteLeftOut(" + song + ")");
    }
}

void CRecordingWindow::NoteCopyFailure(const std::string& song, const std::string& reason)
{
    log.push_back("NoteCopyFailure(" + song + ": " + reason + ")");
}

int CScriptedQuestions::AskMissingFiles(const std::vector<std::string>& missing)
{
    missingFilesAsked.push_back(missing);
    return missingFilesAnswer;
}

int CScriptedQuestions::AskYesNo(const std::string& question)
{
    yesNoAsked.push_back(question);
    return yesNoAnswer;
}

std::string CRecordingWindow::Logged() const
{
    std::string text;
    for (const std::string& line : log) {
        text += line + '\n';
    }
    return text;
}

void CChangingWindow::ShowProgress(const std::string& s)
{
    CRecordingWindow::ShowProgress(s);
    if (s == m_at) {
        m_change();
    }
}

void CChangingWindow::AppendMessage(int n)
{
    CRecordingWindow::AppendMessage(n);
    if (m_at.starts_with('#') && m_at.compare(1, std::string::npos, std::to_string(n)) == 0) {
        m_change();
    }
}
