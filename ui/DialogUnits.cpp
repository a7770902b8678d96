#include "DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace {

// Rounds units * base / divisor to the nearest whole pixel.
int Scale(int units, int base, int divisor)
{
    const long long product = static_cast<long long>(units) * base;
    return static_cast<int>((product >= 0 ? product + divisor / 2 : product - divisor / 2) / divisor);
}

} // namespace

// The average character width is taken over the 52 letters, rounded, as dialog base units are.
CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    const int letters
        = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = metrics.height();
}

QRect CDialogUnits::ToPixels(const DialogUnitRect& rect) const
{
    return {X(rect.x), Y(rect.y), X(rect.width), Y(rect.height)};
}

QSize CDialogUnits::ToPixels(int width, int height) const
{
    return {X(width), Y(height)};
}

int CDialogUnits::X(int units) const
{
    return Scale(units, m_baseX, 4);
}

int CDialogUnits::Y(int units) const
{
    return Scale(units, m_baseY, 8);
}
