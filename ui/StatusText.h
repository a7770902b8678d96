#pragma once

#include <QPlainTextEdit>
#include <QRect>
#include <QString>

class QScrollBar;

// The main window's status box: a sunken, read-only text that wraps at blanks (and inside a word
// only where a word, such as a long path, is wider than the box) and scrolls when the report is
// longer than the box, following its end while the reader has not scrolled away from it. The part
// of the box that another control covers (the acknowledge button in its bottom right corner) is
// left free: the text, and its scroll bar, end above it. The whole text is the box's accessible
// text, as a screen reader reads it.
class CStatusText : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit CStatusText(QWidget* parent = nullptr);

    void SetStatus(const QString& text);
    QString text() const { return toPlainText(); }

    // The part of the box, in the box's own coordinates, that another control covers; an empty
    // rectangle when none does.
    void SetCovered(const QRect& area);

    // Whether the whole text is in view, without scrolling.
    bool AllInView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void LayOutScrollBar();
    qreal Margin() const;

    QRect m_covered;
    bool m_followEnd = true; // the reader has not scrolled up from the end
    QScrollBar* m_scrollBar; // in place of the area's own, which would run down behind the covered part
};
