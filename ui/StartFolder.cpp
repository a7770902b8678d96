#include "StartFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/ProfileStore.h"

namespace StartFolder {

namespace {
// A value of the settings store beside the job's settings; it changes nothing a job does.
constexpr const char* kSetting = "last folder";
} // namespace

std::string Get()
{
    const std::string last = platform::ProfileStore().GetString(kSetting, {});
    if (!last.empty() && QFileInfo(QFile::decodeName(QByteArray::fromStdString(last))).isDir()) {
        return last;
    }
    const QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    const QString folder = !music.isEmpty() && QFileInfo(music).isDir() ? music : QDir::homePath();
    return QFile::encodeName(folder).toStdString();
}

void Remember(const std::string& chosen)
{
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(chosen)));
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    platform::ProfileStore store;
    store.WriteString(kSetting, QFile::encodeName(folder).toStdString());
    store.Sync(); // a folder not remembered costs the user a few clicks, nothing more
}

} // namespace StartFolder
