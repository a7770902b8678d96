/*
 * One function builds the box unshown and hands over its ownership; the other runs it and turns
 * the answer into a bool.
 */
#include "RepairQuestion.h"

#include <QMessageBox>
#include <QString>

std::unique_ptr<QMessageBox> MakeRepairQuestion(const std::vector<std::string>& moves, QWidget* parent)
{
    QString list;
    for (const std::string& move : moves) {
        list += QString::fromStdString(move) + QLatin1Char('\n');
    }
    auto question = std::make_unique<QMessageBox>(QMessageBox::Question, QStringLiteral("Zobrel: Repair"),
        QStringLiteral("The repair moves the files named under Details and puts each back, without deleting any. "
                       "Repair now?"),
        QMessageBox::Yes | QMessageBox::No, parent);
    // With no moves the text is empty, and the box has no Details button.
    question->setDetailedText(list);
    question->setDefaultButton(QMessageBox::No);
    return question;
}

bool RepairAgreed(const std::vector<std::string>& moves, QWidget* parent)
{
    // The temporary box lives until the comparison is done.
    return MakeRepairQuestion(moves, parent)->exec() == QMessageBox::Yes;
}
