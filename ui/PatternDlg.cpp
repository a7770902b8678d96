/*
 * Turns a template into a live dialog. The constructor sets the window's flags, title, font and
 * size, then CreateControls makes a widget for each template entry and files those with an id in
 * m_items, where Item and ReplaceItem find them. The order of the entries carries meaning: it
 * gives the tab order, the field that a pair of arrows belongs to and what overlaps what. DoModal
 * lets the subclass prepare its controls, then runs the dialog.
 */
#include "PatternDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

#include "DialogUnits.h"
#include "GroupBox.h"
#include "SpinButtonCtrl.h"
#include "app/JobQuestions.h"

// The images are built into the ui library, a static library: their registration must be called
// by name, or the linker leaves it out.
static void InitialiseResources()
{
    // The macro cannot be used inside a namespace, so this function stays outside the unnamed one
    // below.
    Q_INIT_RESOURCE(resources);
}

namespace {

QString CaptionOf(const ControlTemplate& control)
{
    return QString::fromUtf8(control.caption);
}

// A read-only field shows the pattern behind its text, as texts do.
void ShowPatternBehind(QWidget* field)
{
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

QWidget* CreateStatic(const ControlTemplate& control, QWidget* parent)
{
    // A label shows "&" as it is; in a template "&&" stands for one.
    auto* label = new QLabel(CaptionOf(control).replace(QStringLiteral("&&"), QStringLiteral("&")), parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    Qt::Alignment across = Qt::AlignLeft;
    // Centring wins when a template sets both styles.
    if (control.style & kCentred) {
        across = Qt::AlignHCenter;
    } else if (control.style & kRightAligned) {
        across = Qt::AlignRight;
    }
    label->setAlignment(across | Qt::AlignTop);
    if (control.style & kSunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    }
    return label;
}

// A one-line text is made wide enough for its text, growing away from its aligned edge, since the
// dialog font may be wider than the one the template was drawn for.
void FitOneLineText(QLabel* label, const QRect& rect, int lineHeight)
{
    const int textWidth = label->fontMetrics().horizontalAdvance(label->text()) + 2;
    // A rectangle higher than one and a half lines is meant for wrapped text and stays as drawn:
    // with a line of 13 pixels the limit is 19, so a height of 20 is left alone.
    if (rect.height() > lineHeight * 3 / 2 || textWidth <= rect.width() || label->text().contains(QLatin1Char('\n'))) {
        return;
    }
    QRect fitted = rect;
    if (label->alignment() & Qt::AlignRight) {
        // QRect's right() is the last pixel inside, hence the 1. From left 10 and width 50,
        // right() is 59; a text of 60 moves the left edge to 0 and the right one stays.
        fitted.setLeft(rect.right() + 1 - textWidth);
    } else {
        fitted.setWidth(textWidth);
    }
    label->setGeometry(fitted);
}

QWidget* CreateEdit(const ControlTemplate& control, QWidget* parent)
{
    if (control.style & kMultiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(control.style & kReadOnly);
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
        edit->setVerticalScrollBarPolicy(control.style & kVScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        if (control.style & kReadOnly) {
            ShowPatternBehind(edit);
            // The text is drawn on the viewport, a widget of its own, which must not fill its
            // background either.
            edit->viewport()->setAutoFillBackground(false);
        }
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(control.style & kReadOnly);
    if (control.style & kReadOnly) {
        ShowPatternBehind(edit);
    }
    return edit;
}

// The arrows take the control created just before them as their field, so a template must list the
// two in that order. If that control is no one-line field, the cast gives null and the arrows work
// without one.
QWidget* CreateControl(const ControlTemplate& control, QWidget* parent, QWidget* previous)
{
    switch (control.kind) {
    case ControlKind::kStatic:
        return CreateStatic(control, parent);
    case ControlKind::kPushButton:
    case ControlKind::kDefPushButton: {
        auto* button = new QPushButton(CaptionOf(control), parent);
        button->setDefault(control.kind == ControlKind::kDefPushButton);
        return button;
    }
    case ControlKind::kGroupBox:
        return new CGroupBox(CaptionOf(control), parent);
    case ControlKind::kCheckBox:
        return new QCheckBox(CaptionOf(control), parent);
    case ControlKind::kRadioButton:
        return new QRadioButton(CaptionOf(control), parent);
    case ControlKind::kEdit:
        return CreateEdit(control, parent);
    case ControlKind::kUpDown:
        return new CSpinButtonCtrl(qobject_cast<QLineEdit*>(previous), parent);
    case ControlKind::kComboBox:
        return new QComboBox(parent);
    }
    // CreateControls uses the result unchecked, so a new ControlKind needs its case above.
    return nullptr;
}

} // namespace

// The comma expression registers the images before the pixmap is loaded from them; the other way
// round the pixmap would be null.
CPatternDlg::CPatternDlg(int templateId, QWidget* parent)
    : QDialog(parent)
    , m_brPattern((InitialiseResources(), QPixmap(QStringLiteral(":/res/tile131.png"))))
{
    const DialogTemplate& dialog = FindDialogTemplate(templateId);
    // CustomizeWindowHint drops the default title bar buttons, so a dialog without a system menu
    // has a title but no close box.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (dialog.hasSystemMenu) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    }
    setWindowFlags(flags);
    setWindowTitle(QString::fromUtf8(dialog.caption));
    // The font comes before the size and the controls: both are converted to pixels with units
    // measured from it.
    setFont(DialogFont());
    setFixedSize(CDialogUnits(font()).ToPixels(dialog.width, dialog.height));
    CreateControls(dialog);
}

QFont CPatternDlg::DialogFont()
{
    QFont font = QApplication::font();
    font.setPointSize(8);
    return font;
}

// OnInitDialog is called here because a virtual call in the constructor would not reach the
// subclass. Calling exec directly skips it.
int CPatternDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

QWidget* CPatternDlg::Item(int id) const
{
    const auto found = m_items.find(id);
    return found == m_items.end() ? nullptr : found->second;
}

// The id must exist, since the original is used unchecked. The dialog takes ownership of the
// replacement; pointers to the original dangle afterwards, and its connections go with it,
// including those of buttons 1 and 2.
void CPatternDlg::ReplaceItem(int id, QWidget* replacement)
{
    QWidget* original = Item(id);
    replacement->setParent(this);
    replacement->stackUnder(original); // the same place among overlapping controls
    replacement->setGeometry(original->geometry());
    replacement->setObjectName(original->objectName());
    if (auto* label = qobject_cast<QLabel*>(original); label != nullptr && qobject_cast<QLabel*>(replacement)) {
        qobject_cast<QLabel*>(replacement)->setText(label->text());
    }
    // setParent hides a widget, so visibility is set anew. isHidden tells what was hidden on
    // purpose; isVisible would be false for every control while the dialog is not yet shown.
    replacement->setVisible(!original->isHidden());
    if (original->focusPolicy() != Qt::NoFocus) {
        // The replacement enters the tab chain right after the original and keeps that place once
        // the original is deleted.
        setTabOrder(original, replacement);
    }
    m_items[id] = replacement;
    delete original;
}

// QDialog's own version would end with 0, not with the template's number for Cancel.
void CPatternDlg::reject()
{
    done(DialogResult::kCancel);
}

void CPatternDlg::CreateControls(const DialogTemplate& dialog)
{
    const CDialogUnits units(font());
    QWidget* previous = nullptr;
    // Kept apart from previous, because labels and frames between two tab stops must not break the
    // chain.
    QWidget* previousTabStop = nullptr;
    for (const ControlTemplate& control : dialog.controls) {
        QWidget* widget = CreateControl(control, this, previous);
        widget->setGeometry(units.ToPixels(control.rect));
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            FitOneLineText(label, widget->geometry(), units.BaseY());
        }
        widget->setObjectName(QString::number(control.id));
        if (control.kind == ControlKind::kGroupBox) {
            widget->lower(); // a frame behind the controls it surrounds
        }
        if (control.style & kHidden) {
            // An explicit hide outlasts the showing of the dialog, which brings up the other
            // children.
            widget->hide();
        }
        if (control.id == 1 || control.id == 2) {
            auto* button = qobject_cast<QPushButton*>(widget);
            // Both are virtual, so a subclass's accept and the reject above are the ones that run.
            connect(button, &QPushButton::clicked, this, control.id == 1 ? &QDialog::accept : &QDialog::reject);
        }
        // Controls with -1 cannot be looked up; filed, they would overwrite one another under the
        // same key.
        if (control.id != -1) {
            m_items[control.id] = widget;
        }
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previousTabStop != nullptr) {
                setTabOrder(previousTabStop, widget);
            }
            previousTabStop = widget;
        }
        previous = widget;
    }
}

void CPatternDlg::paintEvent(QPaintEvent* event)
{
    // Only the part that needs painting; the brush's tiling starts at the client area's corner.
    QPainter painter(this);
    painter.fillRect(event->rect(), m_brPattern);
}

// The main window opens in the middle of the screen, every other dialog over its owner.
void CPatternDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Placed at the first showing alone, so a dialog shown again stays where the user moved it.
    if (m_placed) {
        return;
    }
    m_placed = true;
    // The parent may be a control inside a window; the dialog is centred over the whole window.
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    const QRect area
        = owner != nullptr ? owner->frameGeometry() : (screen() != nullptr ? screen()->availableGeometry() : QRect());
    // Without an owner or a screen the rectangle is invalid, and the position is left to the
    // window system.
    if (area.isValid()) {
        QRect frame = frameGeometry();
        frame.moveCenter(area.center());
        move(frame.topLeft());
    }
}
