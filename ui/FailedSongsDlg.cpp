#include "FailedSongsDlg.h"

#include <QPlainTextEdit>

#include "platform/TextEncoding.h"

namespace {
constexpr int kListId = 1035;
}

CFailedSongsDlg::CFailedSongsDlg(const Failures& failures, QWidget* parent)
    : CPatternDlg(133, parent)
    , m_failures(failures)
{ }

// Each song on a line of its own, its reason indented on the next; a path wider than the list
// wraps, so that every one is read whole.
void CFailedSongsDlg::OnInitDialog()
{
    auto* field = ItemAs<QPlainTextEdit>(kListId);
    field->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QString list;
    for (const auto& [song, reason] : m_failures) {
        list += QString::fromStdString(platform::ReadableText(song)) + QStringLiteral("\n    ")
            + QString::fromStdString(reason) + QLatin1Char('\n');
    }
    field->setPlainText(list);
}
