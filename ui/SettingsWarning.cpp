/*
 * Saves first; after a failure it blocks in a modal warning until the user closes it.
 */
#include "SettingsWarning.h"

#include <QMessageBox>
#include <QString>

#include "app/JobSettings.h"

void SaveOrWarn(CJobSettings& settings, QWidget* parent)
{
    if (settings.Save()) {
        return;
    }
    QMessageBox::warning(parent, QStringLiteral("Zobrel"), QString::fromStdString(CJobSettings::NotSavedText()));
}
