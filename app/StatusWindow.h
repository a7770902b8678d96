#pragma once

#include <string>

#include "JobWindow.h"

// The job window operations over a status text and a progress base. A front end supplies where
// the text is shown and how input is turned off; the rules of the text live here once.
class CStatusWindow : public CJobWindow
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
    void Repaint() override { }
    void NoteCopyFailure(const std::string&, const std::string&) override { }
    void NoteLeftOut(const std::vector<std::string>&) override { }
    void NoteMissing(const std::vector<std::string>&) override { }
    void NoteProgress(const CopyProgress&) override { }

    const std::string& StatusText() const { return m_strStatus; }

protected:
    // Shows m_strStatus (the "update").
    virtual void UpdateStatus() { }
    // Replaces m_strStatus by what the window shows (the "read back").
    virtual void ReadBackStatus() { }
    virtual void EnableInput(bool /*on*/) { }
    virtual void ShowAcknowledge() { }

    std::string m_strStatus;
    std::string m_strProgressBase;

private:
    void Append(const std::string& s);
    void Progress(const std::string& s);
    void Fail(const std::string& s);
};
