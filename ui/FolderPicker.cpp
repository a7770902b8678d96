/*
 * Runs Qt's folder chooser modally over the owner, turning the path's file-system bytes into a
 * QString and back, and hands a choice to StartFolder.
 */
#include "FolderPicker.h"

#include <QFile>
#include <QFileDialog>

#include "StartFolder.h"

bool BrowseForFolder(std::string& path, const std::string& title, QWidget* owner)
{
    const std::string start = path.empty() ? StartFolder::Get() : path;
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, QString::fromStdString(title), QFile::decodeName(QByteArray::fromStdString(start)));
    if (chosen.isEmpty()) {
        return false; // cancelled
    }
    path = QFile::encodeName(chosen).toStdString();
    StartFolder::Remember(path);
    return true;
}
