/*
 * Paints the group box by hand instead of through the style: two offset passes of lines, then the
 * title over the gap they leave.
 */
#include "GroupBox.h"

#include <utility>

#include <QPainter>

CGroupBox::CGroupBox(const QString& title, QWidget* parent)
    : QGroupBox(title, parent)
{ }

// An etched frame: a dark line with a light one beside it, broken where the title stands.
void CGroupBox::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    const QFontMetrics metrics = fontMetrics();
    const int titleLeft = metrics.horizontalAdvance(QLatin1Char('x'));
    const int titleWidth = metrics.horizontalAdvance(title());
    const int gap = metrics.horizontalAdvance(QLatin1Char(' ')) / 2;
    // Two pixels stay free at the right and bottom for the shifted light line: in a box 100 wide
    // the dark edge is at x 97, the light one at 98.
    const QRect frame = rect().adjusted(0, metrics.height() / 2, -2, -2);
    for (const auto& [colour, offset] :
        {std::pair {palette().color(QPalette::Mid), 0}, std::pair {palette().color(QPalette::Light), 1}}) {
        painter.setPen(colour);
        const QRect line = frame.translated(offset, offset);
        painter.drawLine(line.left(), line.top(), titleLeft - gap, line.top());
        painter.drawLine(titleLeft + titleWidth + gap, line.top(), line.right(), line.top());
        painter.drawLine(line.left(), line.top(), line.left(), line.bottom());
        painter.drawLine(line.left(), line.bottom(), line.right(), line.bottom());
        painter.drawLine(line.right(), line.top(), line.right(), line.bottom());
    }
    painter.setPen(palette().color(QPalette::WindowText));
    // The point given is the text's baseline, so the ascent puts the title's top at the widget's
    // upper edge.
    painter.drawText(QPoint(titleLeft, metrics.ascent()), title());
}
