/*
 * Builds the whole question in the constructor: the preview text and the fullness bar go into the
 * template's controls, and each answer button ends the dialog through done() with its own result.
 */
#include "SetSyncDlg.h"

#include <algorithm>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "app/JobQuestions.h"

namespace {

constexpr int kPreviewId = 1018;
constexpr int kFullnessId = 1046;
constexpr int kYesId = 1016;
constexpr int kNoId = 1017;

} // namespace

CSetSyncDlg::CSetSyncDlg(const std::string& preview, double fullAfter, QWidget* parent)
    : CPatternDlg(135, parent)
{
    auto* text = ItemAs<QLabel>(kPreviewId);
    text->setText(QString::fromStdString(preview));
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* fullness = new QProgressBar;
    // Comes before setVisible below: a widget shown without a parent would open as a window of its
    // own.
    ReplaceItem(kFullnessId, fullness);
    fullness->setRange(0, 100);
    // Adding 0.5 before the cast rounds to the nearest percent: 0.876 becomes 88.1, shown as 88. A
    // negative share clamps to 0 here and hides the bar below.
    fullness->setValue(static_cast<int>(std::clamp(fullAfter, 0.0, 1.0) * 100 + 0.5));
    fullness->setFormat(QStringLiteral("%p% of the device full afterwards"));
    fullness->setAccessibleName(QStringLiteral("Device full afterwards"));
    fullness->setVisible(fullAfter >= 0);
    connect(ItemAs<QPushButton>(kYesId), &QPushButton::clicked, this, [this] { done(DialogResult::kYes); });
    connect(ItemAs<QPushButton>(kNoId), &QPushButton::clicked, this, [this] { done(DialogResult::kNo); });
}
