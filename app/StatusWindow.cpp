#include "StatusWindow.h"

#include "MessageCatalogue.h"

// The operations call the private helpers, never each other, so that a subclass that watches
// the operations sees each call of the job exactly once.

void CStatusWindow::ShowMessage(int n)
{
    m_strStatus = MessageCatalogue::Load(n);
    UpdateStatus();
}

void CStatusWindow::AppendMessage(int n)
{
    Append(MessageCatalogue::Load(n));
}

void CStatusWindow::AppendText(const std::string& s)
{
    Append(s);
}

void CStatusWindow::MarkProgressBase()
{
    ReadBackStatus();
    m_strProgressBase = m_strStatus;
}

void CStatusWindow::ShowProgress(const std::string& s)
{
    Progress(s);
}

void CStatusWindow::ShowProgressMessage(int n)
{
    Progress(MessageCatalogue::Load(n));
}

void CStatusWindow::FailWithMessage(int n)
{
    Fail(MessageCatalogue::Load(n));
}

void CStatusWindow::FailWithText(const std::string& s)
{
    Fail(s);
}

void CStatusWindow::FinishJob()
{
    EnableInput(false);
    ShowAcknowledge();
}

void CStatusWindow::Append(const std::string& s)
{
    ReadBackStatus();
    m_strStatus += s;
    UpdateStatus();
}

void CStatusWindow::Progress(const std::string& s)
{
    m_strStatus.assign(m_strProgressBase).append(s);
    UpdateStatus();
}

void CStatusWindow::Fail(const std::string& s)
{
    m_strStatus = s;
    UpdateStatus();
    EnableInput(false);
    ShowAcknowledge();
}
