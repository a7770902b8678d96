// Makes the program's images, kept in res/: the tile of the dialogs' background (bitmap 131) and
// the program's icon (icon 128) in its two sizes. Run through scripts/make-images; the results are
// committed, since the letters depend on the fonts of the machine that draws them.
//
//   tile131.png      124 x 61, white with the maker's name twice in (241, 241, 241), bold italic,
//                    staggered, wrapping over the right edge so that the tiles join seamlessly.
//   icon128-32.png   32 x 32, 16 colours: a disc with a note on it.
//   icon128-16.png   16 x 16, the same.
//   icon128-48.png, icon128-256.png   the same drawing at the sizes of the desktop's icon theme.

#include <cstdio>

#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>

namespace {

const QString kMaker = QStringLiteral("Ostrowane");
constexpr int kTileWidth = 124;
constexpr int kTileHeight = 61;

// The 16 colours of the classic palette; the icon uses no others.
QList<QRgb> SixteenColours()
{
    return {qRgb(0, 0, 0), qRgb(128, 0, 0), qRgb(0, 128, 0), qRgb(128, 128, 0), qRgb(0, 0, 128), qRgb(128, 0, 128),
        qRgb(0, 128, 128), qRgb(192, 192, 192), qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),
        qRgb(255, 255, 0), qRgb(0, 0, 255), qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};
}

QImage MakeTile()
{
    QImage tile(kTileWidth, kTileHeight, QImage::Format_RGB32);
    tile.fill(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setItalic(true);
    font.setPixelSize(16);                     // letters with descenders about 19 pixels high
    font.setStyleStrategy(QFont::NoAntialias); // two colours only
    QPainter painter(&tile);
    painter.setFont(font);
    painter.setPen(QColor(241, 241, 241));
    const int ascent = painter.fontMetrics().ascent();
    // Once near the left edge, 4 pixels from the top; once 30 pixels lower and 78 to the right,
    // running over the right edge and on at the left.
    painter.drawText(2, 4 + ascent, kMaker);
    painter.drawText(80, 34 + ascent, kMaker);
    painter.drawText(80 - kTileWidth, 34 + ascent, kMaker);
    return tile;
}

QImage MakeIcon(int size)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    QPainter painter(&icon);
    const double s = size / 32.0;
    // The disc: silver with a dark rim and a hole.
    painter.setPen(QPen(QColor(128, 128, 128), std::max(1.0, s)));
    painter.setBrush(QColor(192, 192, 192));
    painter.drawEllipse(QRectF(1 * s, 1 * s, 30 * s, 30 * s));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255), std::max(1.0, s)));
    painter.drawArc(QRectF(5 * s, 5 * s, 22 * s, 22 * s), 100 * 16, 70 * 16); // a glint on the upper left
    painter.setPen(QPen(QColor(0, 0, 0), std::max(1.0, s)));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(12.5 * s, 12.5 * s, 7 * s, 7 * s));
    // The note: blue, on the lower right.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 128));
    painter.drawEllipse(QRectF(17 * s, 22 * s, 7 * s, 5 * s));
    painter.drawRect(QRectF(22 * s, 9 * s, 2 * s, 16 * s));
    QPainterPath flag;
    flag.moveTo(22 * s, 9 * s);
    flag.lineTo(29 * s, 13 * s);
    flag.lineTo(29 * s, 16 * s);
    flag.lineTo(24 * s, 13 * s);
    flag.closeSubpath();
    painter.drawPath(flag);
    painter.end();

    // Down to the 16 colours, transparency kept as a mask of whole pixels.
    QImage indexed = icon.convertToFormat(QImage::Format_Indexed8, SixteenColours(), Qt::ThresholdDither);
    QImage result = indexed.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (qAlpha(icon.pixel(x, y)) < 128) {
                result.setPixel(x, y, qRgba(0, 0, 0, 0));
            }
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_images RES_FOLDER\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool saved = MakeTile().save(folder + QStringLiteral("/tile131.png"))
        && MakeIcon(32).save(folder + QStringLiteral("/icon128-32.png"))
        && MakeIcon(16).save(folder + QStringLiteral("/icon128-16.png"))
        && MakeIcon(48).save(folder + QStringLiteral("/icon128-48.png"))
        && MakeIcon(256).save(folder + QStringLiteral("/icon128-256.png"));
    return saved ? 0 : 1;
}
