#include "StatusWindow.h"

#include "MessageCatalogue.h"

void CStatusWindow::ShowMessage(int n)
{
    m_strStatus = MessageCatalogue::Load(n);
    UpdateStatus();
}

void CStatusWindow::AppendMessage(int n)
{
    AppendText(MessageCatalogue::Load(n));
}

void CStatusWindow::AppendText(const std::string& s)
{
    ReadBackStatus();
    m_strStatus += s;
    UpdateStatus();
}

void CStatusWindow::MarkProgressBase()
{
    ReadBackStatus();
    m_strProgressBase = m_strStatus;
}

void CStatusWindow::ShowProgress(const std::string& s)
{
    m_strStatus.assign(m_strProgressBase).append(s);
    UpdateStatus();
}

void CStatusWindow::ShowProgressMessage(int n)
{
    ShowProgress(MessageCatalogue::Load(n));
}

void CStatusWindow::FailWithMessage(int n)
{
    FailWithText(MessageCatalogue::Load(n));
}

void CStatusWindow::FailWithText(const std::string& s)
{
    m_strStatus = s;
    UpdateStatus();
    EnableInput(false);
    ShowAcknowledge();
}

void CStatusWindow::FinishJob()
{
    EnableInput(false);
    ShowAcknowledge();
}
