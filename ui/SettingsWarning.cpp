#include "SettingsWarning.h"

#include <QMessageBox>
#include <QString>

#include "app/JobSettings.h"
#include "app/MessageCatalogue.h"
#include "app/TextFormat.h"
#include "platform/ProfileStore.h"

void SaveOrWarn(CJobSettings& settings, QWidget* parent)
{
    if (settings.Save()) {
        return;
    }
    const std::string text = TextFormat::Format(
        MessageCatalogue::Load(MessageCatalogue::kSettingsNotSaved), platform::ProfileStore().Location());
    QMessageBox::warning(parent, QStringLiteral("Zobrel"), QString::fromStdString(text));
}
