// Saves a picture of each of the program's dialogs as PNG files, for a look at them without a
// display: run through scripts/screenshots, which uses Qt's offscreen platform.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QTimer>
#include <QUrl>

#include "app/JobQuestions.h"
#include "app/MessageCatalogue.h"
#include "output/PlaylistSet.h"
#include "platform/ProfileStore.h"
#include "ui/FailedSongsDlg.h"
#include "ui/MissingFilesDlg.h"
#include "ui/OptionsDlg.h"
#include "ui/RepairQuestion.h"
#include "ui/SetSyncDlg.h"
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

// A playlist of a few large songs in a fresh folder, for a picture of a job at work.
std::string LargeSongsPlaylist(const std::filesystem::path& folder)
{
    std::filesystem::create_directories(folder / "music");
    std::ofstream playlist(folder / "Road Trip.m3u");
    const std::string block(1 << 20, 'x');
    for (int song = 1; song <= 4; ++song) {
        std::string name = "0";
        name.append(std::to_string(song)).append(" - A Large Song.mp3");
        std::ofstream file(folder / "music" / name, std::ios::binary);
        for (int megabyte = 0; megabyte < 48; ++megabyte) {
            file << block;
        }
        playlist << "music/" << name << "\n";
    }
    return (folder / "Road Trip.m3u").string();
}

// The main window while a job copies: pictured as soon as the running number shows.
void CaptureWorking(CZobrelDlg& main, const QString& file, const std::string& playlist)
{
    QTimer::singleShot(0, &main, [&main, file, playlist] {
        main.ProcessDroppedPlaylist(playlist, [&main] { main.done(DialogResult::kOk); });
        auto* poll = new QTimer(&main);
        QObject::connect(poll, &QTimer::timeout, &main, [&main, file, poll] {
            if (main.StatusText().ends_with("Copying files... 2")) {
                main.grab().save(file);
                poll->stop();
            }
        });
        poll->start(1);
    });
    main.DoModal();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: zobrel_screenshots FOLDER [NAME-SUFFIX]\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));
    const QString suffix = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto picture = [&folder, &suffix](const char* name) {
        return folder.filePath(QString::fromLatin1(name) + suffix + QStringLiteral(".png"));
    };

    CZobrelDlg main;
    Capture(main, picture("main-ready"));
    Capture(main, picture("main-reported"), [&main] {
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
    Capture(missingFiles, picture("missing-files"));

    COptionsDlg options(&main);
    Capture(options, picture("options"));

    // Images split over DVDs, burned in a drive chosen beside them.
    platform::ProfileStore::Pin("write image", 1);
    platform::ProfileStore::Pin("disc", std::string("dvd"));
    platform::ProfileStore::Pin("burn", 1);
    platform::ProfileStore::Pin("burn drive", std::string("/dev/sr0"));
    {
        COptionsDlg discs(&main);
        Capture(discs, picture("options-discs"));
        CZobrelDlg instructed;
        Capture(instructed, picture("main-ready-image"));
    }
    // An Audio CD over the same settings: the controls of a folder rest.
    platform::ProfileStore::Pin("audio cd", 1);
    platform::ProfileStore::Pin("write image", 0);
    platform::ProfileStore::Pin("disc", std::string("80"));
    {
        COptionsDlg cd(&main);
        Capture(cd, picture("options-audio-cd"));
        CZobrelDlg instructed;
        Capture(instructed, picture("main-ready-audio-cd"));
    }
    platform::ProfileStore::ClearPins();
    CYesNoDlg nextDisc(MessageCatalogue::Format(MessageCatalogue::kNextDisc,
                           std::string("/home/me/Music/Road Trip (2 of 3).iso"), std::string("/dev/sr0")),
        &main);
    Capture(nextDisc, picture("next-disc"));
    CSetSyncDlg setSync("Road: 3 to add, 197 to keep, 0 to rename, 2 to remove, 27.1 MB to write.\n"
                        "Chill leaves the set: its folder /media/stick/Chill/ goes with its 150 songs.\n"
                        "Party (new): 40 to add, 310.2 MB to write.\n"
                        "In all: 43 to add, 197 to keep, 0 to rename, 152 to remove, 337.3 MB to write; 1.2 GB left "
                        "on the device afterwards.\nGo on, and remove what is named?",
        0.83, &main);
    Capture(setSync, picture("set-sync"));

    CYesNoDlg yesNo("Target directory /media/me/STICK/ exists. Erase all its contents?\nIt holds what Zobrel did "
                    "not make: DCIM, notes.txt, Podcasts, ... (214 files and 9 folders in all).",
        &main);
    Capture(yesNo, picture("yes-no"));

    Capture(main, picture("main-error-long-path"), [&main] {
        main.FailWithText(MessageCatalogue::Format(MessageCatalogue::kTargetNotCreated,
            std::string("/home/me/Music/Collections/The Very Long Name Of A Compilation Album That Goes On/Disc 2/"
                        "Live Recordings From The Summer Tour/Road Trip Through The Mountains/"),
            std::string("Permission denied")));
    });

    // A job whose songs failed: the report names the first, "Details..." lists them all.
    const CFailedSongsDlg::Failures failures
        = {{"/home/me/Music/Road Trip/03 - A Song Whose Title Runs Long.flac", "Permission denied"},
            {"/home/me/Music/Road Trip/05 - Broken.flac", "It could not be converted to MP3: damaged: it ends early"},
            {"/home/me/Music/Road Trip/07 - Gone.mp3", "missing: no file was found where the playlist names it"}};
    Capture(main, picture("main-failed"), [&main, &failures] {
        for (const auto& [song, reason] : failures) {
            main.NoteCopyFailure(song, reason);
        }
        main.FailWithText("Parsing playlist... done. Found 12 songs.\nLet's see if all songs are there... done. 0 "
                          "files are missing.\nCreating directories... done.\nCopying files... done.\n"
            + MessageCatalogue::Format(MessageCatalogue::kCopiesFailed, 2, failures[0].first, failures[0].second)
            + "We're finnish. (Suomi anyone?)\n"
            + MessageCatalogue::Format(MessageCatalogue::kCopiedTo, 10, std::string("/media/me/STICK/Road Trip/")));
    });
    CFailedSongsDlg failedSongs(failures, &main);
    Capture(failedSongs, picture("failed-songs"));

    // The question before a repair, its list of what moves shown.
    const std::unique_ptr<QMessageBox> repair
        = MakeRepairQuestion({"Road: every entry moved out and back in name order",
                                 "Road/02 Caf\xc3\xa9.mp3: written anew with the tags the player reads"},
            &main);
    QTimer::singleShot(0, repair.get(), [&repair, &picture] {
        for (QAbstractButton* button : repair->buttons()) {
            if (repair->buttonRole(button) == QMessageBox::ActionRole) {
                button->click(); // "Show Details..."
            }
        }
        repair->grab().save(picture("repair-question"));
        repair->done(QMessageBox::No);
    });
    repair->exec();

    // The instructions with the settings that change a drop all on.
    for (const char* name : {"convert to mp3", "update target", "write playlist", "verify copies"}) {
        platform::ProfileStore::Pin(name, 1);
    }
    platform::ProfileStore::Pin("player", std::string("stick"));
    platform::ProfileStore::Pin("write image", 1);
    platform::ProfileStore::Pin("disc", std::string("dvd"));
    {
        CZobrelDlg instructed;
        Capture(instructed, picture("main-ready-all-options"));
    }
    platform::ProfileStore::ClearPins();

    // An output folder that holds a set of playlists: Sync stands beside "Open Playlist...".
    {
        const std::filesystem::path stick = std::filesystem::temp_directory_path() / "zobrel-screenshot-set";
        std::filesystem::create_directories(stick);
        PlaylistSet set;
        set.members = {{"Road", "/home/me/Music/Road.m3u", false}, {"Chill", "/home/me/Music/Chill.m3u", false}};
        set.Write(stick.string() + "/");
        platform::ProfileStore::Pin("target directory", stick.string());
        CZobrelDlg withSet;
        Capture(withSet, picture("main-ready-set"));
        platform::ProfileStore::ClearPins();
        std::filesystem::remove_all(stick);
    }

    // A job at work, on songs made for it; no settings of the user's are touched.
    const std::filesystem::path work = std::filesystem::temp_directory_path() / "zobrel-screenshot-job";
    std::filesystem::remove_all(work);
    platform::ProfileStore::Pin("split into subdirs", 0);
    platform::ProfileStore::Pin("target directory", (work / "burn").string());
    CZobrelDlg working;
    CaptureWorking(working, picture("main-working"), LargeSongsPlaylist(work));
    std::filesystem::remove_all(work);
    return 0;
}
