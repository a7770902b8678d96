#pragma once

#include <QFont>
#include <QRect>

#include "DialogTemplate.h"

// Converts dialog units to pixels from the dialog font's metrics: one unit across is a quarter of
// the font's average character width, one unit down an eighth of its height.
class CDialogUnits
{
public:
    explicit CDialogUnits(const QFont& font);

    QRect ToPixels(const DialogUnitRect& rect) const;
    QSize ToPixels(int width, int height) const;

    int BaseX() const { return m_baseX; }
    int BaseY() const { return m_baseY; }

private:
    int X(int units) const;
    int Y(int units) const;

    int m_baseX;
    int m_baseY;
};
