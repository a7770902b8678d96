/*
 * Shows one question and closes with the clicked button's result; the label stays blank until
 * OnInitDialog fills it.
 */
#include "YesNoDlg.h"

#include <QLabel>
#include <QPushButton>

#include "app/JobQuestions.h"

// The question is copied, so the caller's string need not outlive this call.
CYesNoDlg::CYesNoDlg(const std::string& question, QWidget* parent)
    : CPatternDlg(132, parent)
    , m_strQuestion(question)
{
    ItemAs<QLabel>(1018)->clear();
    connect(ItemAs<QPushButton>(1016), &QPushButton::clicked, this, [this] { done(DialogResult::kYes); });
    connect(ItemAs<QPushButton>(1017), &QPushButton::clicked, this, [this] { done(DialogResult::kNo); });
}

void CYesNoDlg::OnInitDialog()
{
    m_strShown = m_strQuestion;
    ItemAs<QLabel>(1018)->setText(QString::fromStdString(m_strShown));
}
