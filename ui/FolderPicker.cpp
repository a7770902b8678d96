#include "FolderPicker.h"

#include <QFile>
#include <QFileDialog>

bool BrowseForFolder(std::string& path, const std::string& title, QWidget* owner)
{
    const QString chosen = QFileDialog::getExistingDirectory(
        owner, QString::fromStdString(title), QFile::decodeName(QByteArray::fromStdString(path)));
    if (chosen.isEmpty()) {
        return false; // cancelled
    }
    path = QFile::encodeName(chosen).toStdString();
    return true;
}
