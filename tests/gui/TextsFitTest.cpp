#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "GuiDriver.h"
#include "app/MessageCatalogue.h"
#include "support/TestProfile.h"
#include "ui/FailedSongsDlg.h"
#include "ui/MissingFilesDlg.h"
#include "ui/OptionsDlg.h"
#include "ui/StatusText.h"
#include "ui/YesNoDlg.h"
#include "ui/ZobrelDlg.h"

namespace {

QString Shown(QString caption)
{
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    return caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
}

// What of a dialog's texts does not show whole: a text wider than its control, a wrapped text
// taller than its control, a list's choice wider than the list, or a control over another.
std::vector<std::string> CutTexts(const QWidget* dialog, const std::string& state)
{
    std::vector<std::string> cut;
    const auto note = [&](const QWidget* widget, const char* what) {
        cut.push_back(state + ": " + widget->objectName().toStdString() + " " + what);
    };
    std::vector<const QWidget*> shown;
    for (const QWidget* widget : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!widget->isVisible()) {
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(widget); label && !label->text().isEmpty()) {
            const QRect room = label->contentsRect();
            if (label->wordWrap() ? label->heightForWidth(room.width()) > room.height()
                                  : label->fontMetrics().horizontalAdvance(label->text()) > room.width()) {
                note(label, "text is cut");
            }
        } else if (qobject_cast<const QCheckBox*>(widget) || qobject_cast<const QRadioButton*>(widget)) {
            if (widget->sizeHint().width() > widget->width()) {
                note(widget, "text is cut");
            }
        } else if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
            const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            if (button->fontMetrics().horizontalAdvance(Shown(button->text())) + margin > button->width()) {
                note(button, "text is cut");
            }
        } else if (const auto* list = qobject_cast<const QComboBox*>(widget)) {
            if (list->sizeHint().width() > list->width()) {
                note(list, "choices are cut");
            }
        }
        if (!qobject_cast<const QGroupBox*>(widget) && !qobject_cast<const CStatusText*>(widget)) {
            shown.push_back(widget);
        }
    }
    for (size_t a = 0; a < shown.size(); ++a) {
        for (size_t b = a + 1; b < shown.size(); ++b) {
            if (shown[a]->geometry().intersects(shown[b]->geometry())) {
                note(shown[a], ("overlaps " + shown[b]->objectName().toStdString()).c_str());
            }
        }
    }
    // The status box: its text whole in view when it is the instructions, and clear of the
    // buttons that stand over its corner.
    if (const auto* status = dialog->findChild<const CStatusText*>()) {
        const QRect text = status->viewport()->geometry().translated(status->pos());
        for (const QWidget* widget : shown) {
            if (widget->geometry().intersects(text)) {
                note(widget, "covers the status text");
            }
        }
    }
    return cut;
}

// Runs a dialog and looks at it once it shows, after `prepare`.
std::vector<std::string> CutTextsOf(
    CPatternDlg& dialog, const std::string& state, const std::function<void(QWidget*)>& prepare = {})
{
    std::vector<std::string> cut;
    GuiDriver::AnswerNextModal(nullptr, [&](QWidget* shownDialog) {
        if (prepare) {
            prepare(shownDialog);
        }
        cut = CutTexts(shownDialog, state);
        static_cast<QDialog*>(shownDialog)->reject();
    });
    dialog.DoModal();
    return cut;
}

class TextsFit : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        TestProfile::Reset();
        m_font = QApplication::font();
        QFont font = m_font;
        font.setPointSizeF(font.pointSizeF() * GetParam());
        QApplication::setFont(font);
    }
    void TearDown() override
    {
        QApplication::setFont(m_font);
        TestProfile::Reset();
    }

    QFont m_font;
};

// No text is cut and no control stands over another's text, in each dialog and each state of the
// main window, at the usual font size and twice that.
TEST_P(TextsFit, InEveryDialogAndState)
{
    std::vector<std::string> cut;
    const auto add = [&cut](const std::vector<std::string>& more) { cut.insert(cut.end(), more.begin(), more.end()); };
    {
        // Ready, with every setting that adds to the instructions on.
        for (const char* name : {"convert to mp3", "update target", "write playlist", "verify copies"}) {
            TestProfile::StoreRawInt(name, 1);
        }
        TestProfile::StoreRaw("player", "stick");
        CZobrelDlg window;
        window.show();
        add(CutTexts(&window, "ready"));
        EXPECT_TRUE(window.ItemAs<CStatusText>(1002)->AllInView()) << "the instructions fit the status box";
        // Reported, with failed songs: the acknowledge button and "Details...".
        window.NoteCopyFailure("/music/a.flac", "Permission denied");
        window.FailWithText(MessageCatalogue::Format(
            MessageCatalogue::kCopiesFailed, 1, std::string("/music/a.flac"), std::string("Permission denied")));
        add(CutTexts(&window, "reported"));
    }
    TestProfile::StoreRawInt("loudness", 1); // the longest of its choices
    COptionsDlg options;
    add(CutTextsOf(options, "options"));
    COptionsDlg converting;
    add(CutTextsOf(converting, "options converting",
        [](QWidget* dialog) { dialog->findChild<QCheckBox*>(QStringLiteral("1025"))->click(); }));
    const std::vector<std::string> missing = {"/music/a.mp3"};
    CMissingFilesDlg missingFiles;
    missingFiles.SetMissingFiles(&missing);
    add(CutTextsOf(missingFiles, "missing files"));
    CYesNoDlg yesNo(MessageCatalogue::Format(MessageCatalogue::kEraseQuestion, std::string("/media/stick/Road/")));
    add(CutTextsOf(yesNo, "yes or no"));
    const CFailedSongsDlg::Failures failures = {{"/music/a.flac", "Permission denied"}};
    CFailedSongsDlg failedSongs(failures);
    add(CutTextsOf(failedSongs, "failed songs"));
    EXPECT_EQ(cut, std::vector<std::string> {});
}

// Options fits a laptop's screen of 1366 x 768 at the usual font size, and one of 2732 x 1536 at
// twice that, below its title bar and a desktop's panel (70 pixels at 1x in all); each player
// profile says in a line what it is for.
TEST_P(TextsFit, OptionsFitsALaptopsScreen)
{
    const int scale = GetParam();
    COptionsDlg options;
    GuiDriver::AnswerNextModal(nullptr, [&](QWidget* shown) {
        EXPECT_LE(shown->width(), 1366 * scale);
        EXPECT_LE(shown->height(), (768 - 70) * scale);
        auto* players = shown->findChild<QComboBox*>(QStringLiteral("1027"));
        auto* purpose = shown->findChild<QLabel*>(QStringLiteral("1044"));
        for (const char* player : {"any", "stick", "cd", "old"}) {
            players->setCurrentText(QString::fromLatin1(player));
            EXPECT_FALSE(purpose->text().isEmpty()) << player;
        }
        players->setCurrentText(QStringLiteral("stick"));
        EXPECT_EQ(purpose->text(), QStringLiteral("A car unit's FAT stick: MP3 only, 255 files a folder"));
        static_cast<QDialog*>(shown)->reject();
    });
    options.DoModal();
}

INSTANTIATE_TEST_SUITE_P(Scales, TextsFit, ::testing::Values(1, 2),
    [](const ::testing::TestParamInfo<int>& scale) { return std::to_string(scale.param) + "x"; });

} // namespace
