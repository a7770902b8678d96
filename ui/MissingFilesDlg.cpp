#include "MissingFilesDlg.h"

#include <QPlainTextEdit>

#include "platform/TextEncoding.h"

CMissingFilesDlg::CMissingFilesDlg(QWidget* parent)
    : CPatternDlg(129, parent)
{ }

void CMissingFilesDlg::OnInitDialog()
{
    if (m_pMissingFiles == nullptr) {
        return;
    }
    for (const std::string& path : *m_pMissingFiles) {
        m_strMissingList.append(platform::ReadableText(path)).append("\r\n");
    }
    // The field shows one path a line; a carriage return has no place in its text.
    QString shown = QString::fromStdString(m_strMissingList);
    shown.remove(QLatin1Char('\r'));
    ItemAs<QPlainTextEdit>(1004)->setPlainText(shown);
}
