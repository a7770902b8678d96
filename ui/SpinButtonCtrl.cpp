/*
 * Holds the number in m_position and uses the field as its display, never reading the text back.
 * Clicks and arrow keys go through Step to SetPos, which limits the number and writes it out. The
 * field also dictates where the arrows stand, applied whenever they are moved or resized.
 */
#include "SpinButtonCtrl.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

CSpinButtonCtrl::CSpinButtonCtrl(QLineEdit* buddy, QWidget* parent)
    : QWidget(parent)
    , m_buddy(buddy)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    for (QToolButton* arrow : {m_up, m_down}) {
        arrow->setAutoRepeat(true);
        arrow->setFocusPolicy(Qt::NoFocus);
    }
    setFocusPolicy(Qt::NoFocus);
    connect(m_up, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { Step(-1); });
    if (m_buddy != nullptr) {
        m_buddy->installEventFilter(this); // the arrow keys in the field step the number too
    }
}

void CSpinButtonCtrl::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
    // Fits the current number into the new limits at once: 0 becomes 2 for a range of 2 to 1000.
    SetPos(m_position);
}

void CSpinButtonCtrl::SetPos(int position)
{
    // std::clamp needs its limits in order; min and max allow a range given backwards.
    m_position = std::clamp(position, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
    if (m_buddy != nullptr) {
        m_buddy->setText(QString::number(m_position));
    }
}

void CSpinButtonCtrl::Step(int delta)
{
    // Keys come from the field, so they arrive even while the arrows are disabled.
    if (isEnabled()) {
        SetPos(m_position + delta);
    }
}

// The arrows stand next to the right edge of their field, as high as it, whatever their own
// rectangle says.
void CSpinButtonCtrl::PlaceBesideBuddy()
{
    if (m_buddy == nullptr || m_placing) {
        return;
    }
    // setGeometry can lead back here through the move and resize events; the flag ends that loop.
    m_placing = true;
    const QRect field = m_buddy->geometry();
    setGeometry(field.right() + 1, field.top(), std::max(12, field.height() * 2 / 3), field.height());
    m_placing = false;
}

void CSpinButtonCtrl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceBesideBuddy();
    const int half = height() / 2;
    m_up->setGeometry(0, 0, width(), half);
    // The lower arrow takes the odd pixel: a height of 21 gives 10 and 11.
    m_down->setGeometry(0, half, width(), height() - half);
}

void CSpinButtonCtrl::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    PlaceBesideBuddy();
}

bool CSpinButtonCtrl::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
