#include "StatusText.h"

#include <algorithm>

#include <QPainter>
#include <QScrollBar>

CStatusText::CStatusText(QWidget* parent)
    : QPlainTextEdit(parent)
    , m_scrollBar(new QScrollBar(Qt::Vertical, this))
{
    setReadOnly(true);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::ClickFocus); // no tab stop, as a text: Tab goes from button to button
    setAccessibleName(QStringLiteral("Status"));
    // The window's pattern shows behind the text, as behind the window's other texts.
    QPalette shown = palette();
    shown.setColor(QPalette::Base, Qt::transparent);
    setPalette(shown);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box's own scroll bar keeps the range and position; this one shows them where it fits.
    // The text is laid out as it is shown, a part at a time, so the range grows after a text is set:
    // while the reader follows the end, each growth brings it into view.
    QScrollBar* own = verticalScrollBar();
    connect(own, &QScrollBar::rangeChanged, this, [this, own](int low, int high) {
        m_scrollBar->setRange(low, high);
        m_scrollBar->setPageStep(own->pageStep());
        if (m_followEnd) {
            own->setValue(high);
        }
        m_scrollBar->setValue(own->value());
        LayOutScrollBar();
    });
    connect(own, &QScrollBar::valueChanged, m_scrollBar, &QScrollBar::setValue);
    connect(m_scrollBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
    // Where the reader moves to (a bar, the wheel) decides whether the box follows the end.
    for (QScrollBar* bar : {own, m_scrollBar}) {
        connect(bar, &QAbstractSlider::actionTriggered, this,
            [this, bar] { m_followEnd = bar->sliderPosition() >= bar->maximum(); });
    }
    m_scrollBar->hide();
    document()->setDocumentMargin(Margin());
    // The bar's column is kept free of text from the start: a later change of the margins' width
    // does not wrap the text anew.
    setViewportMargins(0, 0, m_scrollBar->sizeHint().width(), 0);
}

// A text that grows keeps the reader where they were, or at its end while they follow it: the
// newest lines of a job's report are the ones to see. Another text is shown from its end.
void CStatusText::SetStatus(const QString& text)
{
    const QString shown = toPlainText();
    if (text == shown) {
        return;
    }
    m_followEnd = m_followEnd || !text.startsWith(shown);
    QScrollBar* own = verticalScrollBar();
    const int value = own->value();
    setPlainText(text);
    own->setValue(m_followEnd ? own->maximum() : std::min(value, own->maximum()));
}

// Keys that scroll (once the box has the focus) move the reader as the bars do.
void CStatusText::keyPressEvent(QKeyEvent* event)
{
    QPlainTextEdit::keyPressEvent(event);
    m_followEnd = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void CStatusText::SetCovered(const QRect& area)
{
    m_covered = area;
    LayOutScrollBar();
    if (m_followEnd) {
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    }
}

// A small margin, as a label's text has inside its frame, in proportion to the font: the box shows
// as many lines as it can.
qreal CStatusText::Margin() const
{
    return std::max(1, fontMetrics().height() / 8);
}

void CStatusText::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        document()->setDocumentMargin(Margin());
    }
}

bool CStatusText::AllInView() const
{
    return verticalScrollBar()->maximum() == 0;
}

void CStatusText::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    LayOutScrollBar();
}

// The frame on all four sides, in the palette's dark shade: a sunken panel's light edges vanish on
// a light window, leaving only its top and left.
bool CStatusText::event(QEvent* event)
{
    const bool handled = QPlainTextEdit::event(event);
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    return handled;
}

// Right of the text, from the top of the box down to the covered part; shown only when the text
// is longer than the box. Its column is kept free of text either way, so that showing it never
// wraps the text anew (which could make it fit again, and hide the bar, and so on). Only the
// covered part's height changes the text's room, from the bottom.
void CStatusText::LayOutScrollBar()
{
    const QRect inside = contentsRect();
    const int width = m_scrollBar->sizeHint().width();
    const int coveredHeight = m_covered.isEmpty() ? 0 : std::max(0, inside.bottom() + 1 - m_covered.top());
    setViewportMargins(0, 0, width, coveredHeight);
    m_scrollBar->setGeometry(inside.right() - width + 1, inside.top(), width, inside.height() - coveredHeight);
    m_scrollBar->setPageStep(verticalScrollBar()->pageStep());
    m_scrollBar->setVisible(verticalScrollBar()->maximum() > 0);
}
