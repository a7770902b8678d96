#include "StaticLink.h"

#include <QApplication>
#include <QMouseEvent>

const QColor CStaticLink::g_crLinkUnvisited(0, 0, 255);
const QColor CStaticLink::g_crLinkVisited(0, 0, 255);

CStaticLink::CStaticLink(const char* text, QWidget* parent)
    : QLabel(parent)
    , m_crText(g_crLinkUnvisited)
{
    if (text != nullptr) {
        m_address.m_strText = text;
    }
    setCursor(Qt::PointingHandCursor);
    setAutoFillBackground(false); // the dialog's pattern shows around the letters
    ApplyLinkLook();
}

void CStaticLink::OnLButtonUp()
{
    if (m_address.m_strText.empty()) {
        m_address.m_strText = text().toStdString();
        if (m_address.m_strText.empty()) {
            return;
        }
    }
    if (!m_address.Open()) {
        QApplication::beep();
        return;
    }
    m_crText = g_crLinkVisited;
    ApplyLinkLook();
    update();
}

// Only a release over the link counts; one that ends a press on the link elsewhere is let go.
// The release is the link's own either way, so that the window does not take it a second time.
void CStaticLink::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        OnLButtonUp();
    }
}

// The dialog's font, never underlined, whatever font the control is given.
void CStaticLink::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange && font().underline()) {
        ApplyLinkLook();
    }
}

void CStaticLink::ApplyLinkLook()
{
    QFont linkFont = font();
    if (linkFont.underline()) {
        linkFont.setUnderline(false);
        setFont(linkFont);
    }
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_crText);
    setPalette(palette);
}
