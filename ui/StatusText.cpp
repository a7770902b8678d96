#include "StatusText.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace {

constexpr QChar kEllipsis(0x2026);
constexpr QChar kWordJoiner(0x2060); // no line break on either side

// A stretch of the text: plain words, or a path, whose folder names between its first and its
// last one may give way to "…".
struct Piece
{
    QStringList parts;       // a path split at "/"; plain text is one part
    qsizetype firstKept = 0; // the parts up to here stay, and those from lastKept on
    qsizetype lastKept = 0;
    qsizetype removedFrom = 0; // the parts in [removedFrom, removedTo) are left out
    qsizetype removedTo = 0;

    // How many names between the first and the last could still give way.
    qsizetype Left() const { return std::max<qsizetype>(0, lastKept - firstKept - 1) - (removedTo - removedFrom); }

    void GiveWayOneMore()
    {
        const qsizetype low = firstKept + 1;
        if (removedFrom == removedTo) {
            removedFrom = removedTo = (low + lastKept) / 2;
        }
        // Widen the left-out run on the side that has more to give, so it stays in the middle.
        if (lastKept - removedTo >= removedFrom - low && removedTo < lastKept) {
            ++removedTo;
        } else {
            --removedFrom;
        }
    }

    QString Text() const
    {
        if (removedFrom == removedTo) {
            return parts.join(QLatin1Char('/'));
        }
        return QStringList(parts.mid(0, removedFrom)).join(QLatin1Char('/')) + QLatin1Char('/') + kEllipsis
            + QLatin1Char('/') + QStringList(parts.mid(removedTo)).join(QLatin1Char('/'));
    }
};

Piece PathPiece(const QString& path)
{
    Piece piece;
    piece.parts = path.split(QLatin1Char('/'));
    // The first and the last folder or file name, empty parts (a leading or doubled "/") aside.
    while (piece.firstKept < piece.parts.size() && piece.parts[piece.firstKept].isEmpty()) {
        ++piece.firstKept;
    }
    piece.lastKept = piece.parts.size() - 1;
    while (piece.lastKept > piece.firstKept && piece.parts[piece.lastKept].isEmpty()) {
        --piece.lastKept;
    }
    return piece;
}

// Cuts the text into plain stretches and paths. A path begins with a "/" at the start of a word
// and may hold blanks; it ends with the name after its last "/" before the sentence goes on (": ",
// ", ", "; ", ". " or the end of the line).
std::vector<Piece> PiecesOf(const QString& text)
{
    std::vector<Piece> pieces;
    qsizetype plainStart = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != QLatin1Char('/')
            || (at > 0 && text[at - 1] != QLatin1Char(' ') && text[at - 1] != QLatin1Char('\n'))) {
            continue;
        }
        qsizetype spanEnd = text.indexOf(QLatin1Char('\n'), at);
        spanEnd = spanEnd < 0 ? text.size() : spanEnd;
        for (const char* end : {": ", ", ", "; ", ". "}) {
            const qsizetype found = text.indexOf(QLatin1String(end), at);
            if (found >= 0 && found < spanEnd) {
                spanEnd = found;
            }
        }
        qsizetype pathEnd = text.lastIndexOf(QLatin1Char('/'), spanEnd - 1) + 1;
        while (pathEnd < spanEnd && text[pathEnd] != QLatin1Char(' ')) {
            ++pathEnd;
        }
        pieces.push_back({{text.mid(plainStart, at - plainStart)}});
        pieces.push_back(PathPiece(text.mid(at, pathEnd - at)));
        plainStart = pathEnd;
        at = pathEnd - 1;
    }
    pieces.push_back({{text.mid(plainStart)}});
    return pieces;
}

// The text as laid out: no break right after a "/", line feeds as line separators.
QString ForLayout(QString text)
{
    text.replace(QLatin1Char('/'), QString(QLatin1Char('/')) + kWordJoiner);
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

} // namespace

CStatusText::CStatusText(QWidget* parent)
    : QLabel(parent)
    , m_layout(std::make_unique<QTextLayout>())
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
}

CStatusText::~CStatusText() = default;

void CStatusText::SetStatus(const QString& text)
{
    setText(text);
    Shorten();
}

void CStatusText::SetCovered(const QRect& area)
{
    m_covered = area;
    Shorten();
}

// The frame on all four sides, in the palette's dark shade: a sunken panel's light edges vanish on
// a light window, leaving only its top and left.
void CStatusText::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    painter.setPen(palette().color(foregroundRole()));
    m_layout->draw(&painter, TextArea().topLeft());
}

void CStatusText::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    Shorten();
}

void CStatusText::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        Shorten();
    }
}

// Leaves out folder names in the middle of paths, one at a time and from the path that has the
// most of them, until the text fits; a name too long for a line of its own is shortened last.
void CStatusText::Shorten()
{
    QTextLayout& layout = *m_layout;
    m_displayed = text();
    m_fits = LayOut(m_displayed, layout);
    if (!m_fits) {
        std::vector<Piece> pieces = PiecesOf(text());
        const auto compose = [&pieces] {
            QString shown;
            for (const Piece& piece : pieces) {
                shown += piece.Text();
            }
            return shown;
        };
        while (!m_fits) {
            const auto widest = std::max_element(
                pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.Left() < b.Left(); });
            if (widest == pieces.end() || widest->Left() == 0) {
                break;
            }
            widest->GiveWayOneMore();
            m_displayed = compose();
            m_fits = LayOut(m_displayed, layout);
        }
        // Names longer than the narrowest line are shortened in their middle.
        if (!m_fits) {
            const int narrowest = m_covered.isEmpty() ? TextArea().width() : m_covered.left() - TextArea().left();
            for (Piece& piece : pieces) {
                for (QString& part : piece.parts) {
                    for (QString& word : part.split(QLatin1Char(' '))) {
                        if (fontMetrics().horizontalAdvance(word) > narrowest * 9 / 10) {
                            part.replace(word, fontMetrics().elidedText(word, Qt::ElideMiddle, narrowest * 3 / 4));
                        }
                    }
                }
            }
            m_displayed = compose();
            m_fits = LayOut(m_displayed, layout);
        }
        // A report with more lines than the box holds keeps its last ones, where the outcome is;
        // a "…" stands for the lines before them.
        QString rest = m_displayed;
        while (!m_fits && rest.contains(QLatin1Char('\n'))) {
            rest.remove(0, rest.indexOf(QLatin1Char('\n')) + 1);
            m_displayed = QStringLiteral("\u2026 ") + rest;
            m_fits = LayOut(m_displayed, layout);
        }
    }
    setToolTip(m_displayed == text() ? QString() : text());
    update();
}

// Lays the text out line by line, narrowing the lines that pass the covered part; false when a
// line is too long for its width or the text runs out of the box.
bool CStatusText::LayOut(const QString& text, QTextLayout& layout) const
{
    const QRect area = TextArea();
    QRect covered = m_covered.intersected(rect()).translated(-area.topLeft());
    layout.setText(ForLayout(text));
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    bool fits = true;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        const qreal height = fontMetrics().height();
        qreal width = area.width();
        if (!covered.isEmpty() && y + height > covered.top() && y < covered.bottom() + 1) {
            width = std::max<qreal>(0, covered.left() - fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2.0);
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        fits = fits && line.naturalTextWidth() <= width;
        y += line.height();
    }
    layout.endLayout();
    return fits && y <= area.height();
}

// Inside the frame, with half an "x" of room on either side, as a framed label has.
QRect CStatusText::TextArea() const
{
    const int indent = fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    return contentsRect().adjusted(indent, 0, -indent, 0);
}
