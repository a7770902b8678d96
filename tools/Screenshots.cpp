// Saves a picture of each of the program's dialogs as PNG files, for a look at them without a
// display: run through scripts/screenshots, which uses Qt's offscreen platform.

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMimeData>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include "app/JobQuestions.h"
#include "ui/MissingFilesDlg.h"
#include "ui/OptionsDlg.h"
#include "ui/YesNoDlg.h"
#include "ui/ZobrelDlg.h"

namespace {

// Runs a dialog modally, takes its picture once it shows, and ends it.
void Capture(CPatternDlg& dialog, const QString& file, const std::function<void()>& prepare = {})
{
    QTimer::singleShot(0, &dialog, [&dialog, file, prepare] {
        if (prepare) {
            prepare();
        }
        dialog.grab().save(file);
        dialog.done(DialogResult::kOk);
    });
    dialog.DoModal();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: zobrel_screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));

    CZobrelDlg main;
    Capture(main, folder.filePath(QStringLiteral("main-ready.png")));
    Capture(main, folder.filePath(QStringLiteral("main-reported.png")), [&main] {
        // Two files dropped at once: the window reports it and waits for the acknowledgement.
        QMimeData twoFiles;
        twoFiles.setUrls(
            {QUrl::fromLocalFile(QStringLiteral("/music/a.m3u")), QUrl::fromLocalFile(QStringLiteral("/music/b.m3u"))});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &twoFiles, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&main, &enter);
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &twoFiles, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&main, &drop);
    });

    const std::vector<std::string> missing = {"/home/me/Music/Road Trip/07 - A Song Whose Title Runs Long.mp3",
        "/home/me/Music/Road Trip/09 - Gone.mp3", "/media/usb/Live/12 - Encore.mp3"};
    CMissingFilesDlg missingFiles(&main);
    missingFiles.SetMissingFiles(&missing);
    Capture(missingFiles, folder.filePath(QStringLiteral("missing-files.png")));

    COptionsDlg options(&main);
    Capture(options, folder.filePath(QStringLiteral("options.png")));

    CYesNoDlg yesNo("Target directory /home/me/Music/Road Trip/ exists. Erase all its contents?", &main);
    Capture(yesNo, folder.filePath(QStringLiteral("yes-no.png")));
    return 0;
}
