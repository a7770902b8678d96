#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "GuiDriver.h"
#include "app/JobQuestions.h"
#include "ui/MissingFilesDlg.h"
#include "ui/YesNoDlg.h"

namespace {

// Runs a dialog modally and lets `answer` end it; returns the dialog's result.
int RunAndAnswer(CPatternDlg& dialog, std::function<void(QWidget*)> answer)
{
    GuiDriver::AnswerNextModal(nullptr, std::move(answer));
    return dialog.DoModal();
}

std::function<void(QWidget*)> Press(int key)
{
    return [key](QWidget* dialog) { GuiDriver::PressKey(dialog, key); };
}

std::function<void(QWidget*)> Click(const char* id)
{
    return [id](QWidget* dialog) { dialog->findChild<QPushButton*>(QString::fromLatin1(id))->click(); };
}

// Three missing songs show as three lines in playlist order, each with its line end.
TEST(MissingFilesDlg, ListsThePathsOneALine)
{
    const std::vector<std::string> missing = {"/m/c.mp3", "/m/a.mp3", "/m/b.mp3"};
    CMissingFilesDlg dialog;
    dialog.SetMissingFiles(&missing);
    std::string shown;
    EXPECT_EQ(
        RunAndAnswer(dialog,
            [&shown](QWidget* shownDialog) {
                shown = shownDialog->findChild<QPlainTextEdit*>(QStringLiteral("1004"))->toPlainText().toStdString();
                GuiDriver::PressKey(shownDialog, Qt::Key_Return);
            }),
        DialogResult::kOk);
    EXPECT_EQ(shown, "/m/c.mp3\n/m/a.mp3\n/m/b.mp3\n");
    EXPECT_EQ(dialog.MissingList(), "/m/c.mp3\r\n/m/a.mp3\r\n/m/b.mp3\r\n");
}

// "Ah, umm, OK" goes on; "Cancel", Esc and the close box stop.
TEST(MissingFilesDlg, ResultsOfItsWaysOut)
{
    const std::vector<std::string> missing = {"/m/a.mp3"};
    const std::vector<std::pair<std::function<void(QWidget*)>, int>> ways = {{Click("1"), DialogResult::kOk},
        {Click("2"), DialogResult::kCancel}, {Press(Qt::Key_Escape), DialogResult::kCancel},
        {[](QWidget* dialog) { dialog->close(); }, DialogResult::kCancel}};
    for (const auto& [way, result] : ways) {
        CMissingFilesDlg dialog;
        dialog.SetMissingFiles(&missing);
        EXPECT_EQ(RunAndAnswer(dialog, way), result);
    }
}

// The question shows in place of the placeholder; Yes and Enter give 6, No gives 7, Esc neither.
TEST(YesNoDlg, ShowsTheQuestionAndItsAnswers)
{
    std::string shown;
    CYesNoDlg asked("Target directory /x/ exists. Erase all its contents?");
    EXPECT_EQ(RunAndAnswer(asked,
                  [&shown](QWidget* dialog) {
                      shown = dialog->findChild<QLabel*>(QStringLiteral("1018"))->text().toStdString();
                      dialog->findChild<QPushButton*>(QStringLiteral("1016"))->click();
                  }),
        DialogResult::kYes);
    EXPECT_EQ(shown, "Target directory /x/ exists. Erase all its contents?");
    EXPECT_FALSE(asked.windowFlags() & Qt::WindowCloseButtonHint);

    const std::vector<std::pair<std::function<void(QWidget*)>, int>> ways = {{Click("1017"), DialogResult::kNo},
        {Press(Qt::Key_Return), DialogResult::kYes}, {Press(Qt::Key_Escape), DialogResult::kCancel}};
    for (const auto& [way, result] : ways) {
        CYesNoDlg dialog("?");
        EXPECT_EQ(RunAndAnswer(dialog, way), result);
    }
}

} // namespace
