#pragma once

#include <QColor>
#include <QLabel>

#include "LinkAddress.h"

// A text that works as a hyperlink: drawn in the link colour without underline and without a
// background of its own, a pointing hand over it, and its target opened when the left mouse button
// is released over it. A failed opening beeps.
class CStaticLink : public QLabel
{
    Q_OBJECT

public:
    explicit CStaticLink(const char* text = nullptr, QWidget* parent = nullptr);

    // What a release of the left button over the link does.
    void OnLButtonUp();

    CLinkAddress m_address;

    static const QColor g_crLinkUnvisited;
    static const QColor g_crLinkVisited;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ApplyLinkLook();

    QColor m_crText;
};
