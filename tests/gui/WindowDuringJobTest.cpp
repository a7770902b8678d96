#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTimer>
#include <QWindow>

#include "GuiDriver.h"
#include "app/Instructions.h"
#include "app/MessageCatalogue.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "ui/StatusText.h"
#include "ui/ZobrelDlg.h"

namespace fs = std::filesystem;

namespace {

// Keeps, in the window's thread, the status text that each paint of the status box's text showed.
class PaintRecorder : public QObject
{
public:
    std::vector<std::string> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted.push_back(static_cast<CStatusText*>(watched->parent())->text().toStdString());
        }
        return false;
    }
};

class WindowDuringJob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::ResetToPlainCopies();
        m_window = std::make_unique<CZobrelDlg>();
        Status()->viewport()->installEventFilter(&m_paints);
    }
    void TearDown() override
    {
        m_window.reset();
        TestProfile::Reset();
    }

    // A playlist of one song of many megabytes (a copy that lasts), then the small songs.
    std::string Playlist(const std::vector<std::string>& small, const std::vector<std::string>& missing = {})
    {
        std::ofstream large(m_temp.MakeFolder("music") + "/large.mp3", std::ios::binary);
        const std::string megabyte(1 << 20, 'x');
        for (int i = 0; i < 48; ++i) {
            large << megabyte;
        }
        std::string bytes = "music/large.mp3\n";
        for (const std::string& song : small) {
            m_temp.Write("music/" + song, song);
            bytes += "music/" + song + "\n";
        }
        for (const std::string& song : missing) {
            bytes += "music/" + song + "\n";
        }
        return m_temp.Write("Road.m3u", bytes);
    }

    CStatusText* Status() const { return m_window->ItemAs<CStatusText>(1002); }
    std::string StatusText() const { return Status()->text().toStdString(); }
    QPushButton* Acknowledge() const { return m_window->ItemAs<QPushButton>(1003); }
    bool CopyingTheLargeSong() const { return StatusText().ends_with("Copying files... 1"); }
    bool WaitForReport() const
    {
        return GuiDriver::WaitFor([this] { return Acknowledge()->isVisible(); });
    }

    TempFolder m_temp;
    std::unique_ptr<CZobrelDlg> m_window;
    PaintRecorder m_paints;
};

// While one large song is copied and flushed, the window's event loop turns: a timer fires and the
// status box is painted with the running number, between the start and the end of that copy.
TEST_F(WindowDuringJob, EventLoopTurnsDuringOneLargeCopy)
{
    m_window->show();
    int ticksWhileCopying = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileCopying += CopyingTheLargeSong() ? 1 : 0; });
    ticker.start();
    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {Playlist({"a.mp3"})}));
    ASSERT_TRUE(WaitForReport());
    ticker.stop();

    EXPECT_GT(ticksWhileCopying, 0);
    EXPECT_NE(std::find_if(m_paints.painted.begin(), m_paints.painted.end(),
                  [](const std::string& text) { return text.ends_with("Copying files... 1"); }),
        m_paints.painted.end());
    EXPECT_TRUE(StatusText().ends_with(
        "Copying files... done.\nWe're finnish. (Suomi anyone?)\n2 songs were copied to " + m_temp / "Road/."))
        << StatusText();
    EXPECT_EQ(fs::file_size(m_temp / "Road/large.mp3"), 48U << 20);
}

// While a job runs, a progress bar and Stop stand where "Open Playlist..." stood; Stop ends the
// job as Ctrl+C does: no later song is copied, the report says how many were, and the bar and the
// button go with the job.
TEST_F(WindowDuringJob, StopEndsTheJob)
{
    m_window->show();
    auto* stop = m_window->ItemAs<QPushButton>(1031);
    auto* open = m_window->ItemAs<QPushButton>(1030);
    EXPECT_FALSE(stop->isVisible());
    EXPECT_TRUE(open->isVisible());
    // The window shows the large song under way as long as it is copied, unless a loaded machine
    // leaves the window's thread no turn before the job is done: the job is then run again.
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {Playlist({"a.mp3", "b.mp3"})}));
        ASSERT_TRUE(GuiDriver::WaitFor([this] { return CopyingTheLargeSong() || Acknowledge()->isVisible(); }));
        caught = CopyingTheLargeSong();
        if (!caught) {
            Acknowledge()->click();
            fs::remove_all(m_temp / "Road");
        }
    }
    ASSERT_TRUE(caught) << "the large song was never seen under way";
    EXPECT_TRUE(stop->isVisible());
    EXPECT_FALSE(open->isVisible());
    EXPECT_TRUE(m_window->findChild<QProgressBar*>()->isVisible());
    stop->click();
    ASSERT_TRUE(WaitForReport());

    EXPECT_NE(StatusText().find("Stopped by an interruption."), std::string::npos) << StatusText();
    EXPECT_FALSE(fs::exists(m_temp / "Road/a.mp3"));
    EXPECT_FALSE(stop->isVisible());
    EXPECT_FALSE(m_window->findChild<QProgressBar*>()->isVisible());
    EXPECT_TRUE(open->isVisible());
}

// "Open Playlist..." (and Ctrl+O) runs the playlist chosen in the file dialog as a drop does. The
// dialog opens in the user's music folder (home when there is none), then in the folder last used.
TEST_F(WindowDuringJob, OpenPlaylistRunsTheChosenPlaylist)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", QByteArray::fromStdString(m_temp.MakeFolder("home")));
    m_window->show();
    m_temp.Write("music/a.mp3", "a.mp3");
    const std::string playlist = m_temp.Write("Road.m3u", "music/a.mp3\n");
    std::vector<std::string> openedIn;
    const auto choose = [&](const std::string& chosen) {
        GuiDriver::AnswerNextModal(m_window.get(), [&, chosen](QWidget* dialog) {
            auto* files = dynamic_cast<QFileDialog*>(dialog);
            ASSERT_NE(files, nullptr);
            EXPECT_TRUE(files->nameFilters().front().contains(QStringLiteral("*.xspf")));
            openedIn.push_back(files->directory().absolutePath().toStdString());
            files->selectFile(QString::fromStdString(chosen));
            static_cast<QDialog*>(files)->accept();
        });
    };
    auto* shortcut = m_window->findChild<QShortcut*>();
    ASSERT_NE(shortcut, nullptr);
    EXPECT_EQ(shortcut->key(), QKeySequence(QKeySequence::Open)); // Ctrl+O
    choose(playlist);
    Q_EMIT shortcut->activated();
    ASSERT_TRUE(WaitForReport());
    EXPECT_EQ(ReadWholeFile(m_temp / "Road/a.mp3"), "a.mp3");
    Acknowledge()->click();

    // With a music folder, a fresh start opens there; after a choice, where it was made.
    m_temp.MakeFolder("home/Music");
    TestProfile::Reset();
    choose(playlist);
    Q_EMIT shortcut->activated();
    ASSERT_TRUE(WaitForReport());
    Acknowledge()->click();
    choose(playlist);
    Q_EMIT shortcut->activated();
    ASSERT_TRUE(WaitForReport());
    qputenv("HOME", home);
    EXPECT_EQ(openedIn, (std::vector<std::string> {m_temp / "home", m_temp / "home/Music", m_temp.Path()}));
}

// A question stops the job until it is answered: while the Missing Files dialog is open, the
// window's events go on but the job takes no further step.
TEST_F(WindowDuringJob, QuestionsHoldTheJobUntilAnswered)
{
    m_window->show();
    const std::string playlist = Playlist({"a.mp3"}, {"gone.mp3"});
    std::string statusWhileAsked;
    bool folderWhileAsked = true;
    GuiDriver::AnswerNextModal(m_window.get(), [&](QWidget* dialog) {
        for (int i = 0; i < 20; ++i) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        statusWhileAsked = StatusText();
        folderWhileAsked = fs::exists(m_temp / "Road");
        dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {playlist}));
    ASSERT_TRUE(WaitForReport());

    EXPECT_TRUE(statusWhileAsked.ends_with("done. 1 file is missing.\n")) << statusWhileAsked;
    EXPECT_FALSE(folderWhileAsked);
    EXPECT_EQ(ReadWholeFile(m_temp / "Road/a.mp3"), "a.mp3");
}

// Keeps whether the window's job was still running each time a widget was shown.
class ShowRecorder : public QObject
{
public:
    explicit ShowRecorder(const CZobrelDlg& window)
        : m_window(window)
    { }
    std::vector<bool> runningWhenShown;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show) {
            runningWhenShown.push_back(m_window.JobRunning());
        }
        return false;
    }

private:
    const CZobrelDlg& m_window;
};

// The report comes while the job's thread may still have work (waiting for the disk, storing its
// settings); the acknowledge button, and the input with it, come back only once the job has ended,
// so that a second drop can never meet a running job.
TEST_F(WindowDuringJob, InputComesBackOnlyWhenTheJobHasEnded)
{
    m_window->show();
    ShowRecorder shows(*m_window);
    Acknowledge()->installEventFilter(&shows);
    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {Playlist({"a.mp3"})}));
    ASSERT_TRUE(WaitForReport());

    EXPECT_EQ(shows.runningWhenShown, std::vector<bool> {false});
    EXPECT_TRUE(StatusText().ends_with("We're finnish. (Suomi anyone?)\n2 songs were copied to " + m_temp / "Road/."))
        << StatusText();
}

// Input during a job is refused at once and never replayed: a click on a disabled button and a drop
// have no effect, then or after the job; the close box and Esc leave the job running and its report
// in view.
TEST_F(WindowDuringJob, InputDuringAJobHasNoEffect)
{
    m_window->show();
    const std::string playlist = Playlist({"a.mp3"});
    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {playlist}));
    // The job runs until this thread has taken its end, which needs this thread's events to turn.
    QApplication::processEvents();
    QWidget* options = m_window->Item(1000);
    GuiDriver::Click(options, options->rect().center());
    EXPECT_FALSE(GuiDriver::DropFiles(m_window.get(), {playlist}));
    EXPECT_FALSE(m_window->close());
    GuiDriver::PressKey(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(StatusText().find("The close box only shows you this text"), std::string::npos) << StatusText();

    ASSERT_TRUE(WaitForReport());
    EXPECT_TRUE(StatusText().starts_with("Parsing playlist... done. Found 2 songs.\n")) << StatusText();
    EXPECT_TRUE(StatusText().ends_with("We're finnish. (Suomi anyone?)\n2 songs were copied to " + m_temp / "Road/."))
        << StatusText();
    Acknowledge()->click();
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "no Options dialog came up afterwards";
    EXPECT_EQ(StatusText(), Instructions::Compose());
}

// A window that goes while its job runs (the program ends) stops the job first: nothing hangs, and
// the large song is either whole or not there.
TEST_F(WindowDuringJob, WindowThatGoesStopsItsJob)
{
    m_window->show();
    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {Playlist({"a.mp3"})}));
    m_window.reset();
    const std::string copy = m_temp / "Road/large.mp3";
    EXPECT_TRUE(!fs::exists(copy) || fs::file_size(copy) == 48U << 20);
}

// Started with a playlist, the window paints its Ready state before the job's first status text.
TEST_F(WindowDuringJob, StartWithAPlaylistPaintsReadyFirst)
{
    m_window->ProcessPlaylistWhenPainted(Playlist({"a.mp3"}));
    m_window->show();
    ASSERT_TRUE(WaitForReport());
    ASSERT_FALSE(m_paints.painted.empty());
    EXPECT_EQ(m_paints.painted.front(), Instructions::Compose());
    EXPECT_NE(std::find_if(m_paints.painted.begin(), m_paints.painted.end(),
                  [](const std::string& text) { return text.starts_with("Parsing playlist... "); }),
        m_paints.painted.end());
}

// The main window is a window of its own: normal type, transient for no other window.
TEST_F(WindowDuringJob, MainWindowIsAWindowOfItsOwn)
{
    m_window->show();
    EXPECT_EQ(m_window->windowType(), Qt::Window);
    ASSERT_NE(m_window->windowHandle(), nullptr);
    EXPECT_EQ(m_window->windowHandle()->transientParent(), nullptr);
}

// A job whose songs failed names the first in its report and lists every one, with its reason,
// behind "Details..." beside the acknowledge button; a stopped job's failures are listed too.
TEST_F(WindowDuringJob, FailedSongsAreListedInDetails)
{
    // An output folder whose path has 4094 bytes: it can be made, a copy in it cannot.
    std::string target = m_temp.Path();
    while (target.size() < 4094) {
        target += '/' + std::string(std::min<size_t>(200, 4094 - target.size() - 1), 'x');
    }
    fs::create_directories(fs::path(target).parent_path());
    TestProfile::StoreRaw("target directory", target);
    m_temp.Write("music/a.mp3", "a");
    m_temp.Write("music/b.mp3", "b");
    m_window->show();
    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {m_temp.Write("Road.m3u", "music/a.mp3\nmusic/b.mp3\n")}));
    ASSERT_TRUE(WaitForReport());
    EXPECT_NE(
        StatusText().find("2 songs could not be copied; the first: " + m_temp / "music/a.mp3 (File name too long)."),
        std::string::npos)
        << StatusText();
    QPushButton* details = m_window->ItemAs<QPushButton>(1034);
    ASSERT_TRUE(details->isVisible());
    EXPECT_LE(Status()->viewport()->geometry().bottom() + Status()->y(), details->geometry().top());

    std::string listed;
    GuiDriver::AnswerNextModal(m_window.get(), [&](QWidget* dialog) {
        listed = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1035"))->toPlainText().toStdString();
        dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    details->click();
    EXPECT_EQ(
        listed, m_temp / "music/a.mp3\n    File name too long\n" + m_temp / "music/b.mp3\n    File name too long\n");

    Acknowledge()->click();
    EXPECT_FALSE(details->isVisible());
    // A job's end without failures shows no Details; one that stopped after failures does.
    m_window->FailWithMessage(MessageCatalogue::kStoppedTargetExists);
    EXPECT_FALSE(details->isVisible());
    Acknowledge()->click();
    m_window->NoteCopyFailure("/music/c.flac", "Permission denied");
    m_window->FailWithText("Stopped by an interruption.");
    EXPECT_TRUE(details->isVisible());
}

// Songs that the job went on without, unasked, are listed in Details with the reason.
TEST_F(WindowDuringJob, SongsLeftOutUnaskedAreListedInDetails)
{
    TestProfile::StoreRaw("ignore missing files", "1");
    m_temp.Write("music/a.mp3", "a");
    m_window->show();
    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {m_temp.Write("Road.m3u", "music/a.mp3\nmusic/gone.mp3\n")}));
    ASSERT_TRUE(WaitForReport());
    QPushButton* details = m_window->ItemAs<QPushButton>(1034);
    ASSERT_TRUE(details->isVisible());
    std::string listed;
    GuiDriver::AnswerNextModal(m_window.get(), [&](QWidget* dialog) {
        listed = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1035"))->toPlainText().toStdString();
        dialog->findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    details->click();
    EXPECT_EQ(listed, m_temp / "music/gone.mp3\n    missing: no file was found where the playlist names it\n");
}

// A report longer than the box is whole in it: the box follows its end, where the outcome is, and
// scrolls back to its first line; a long path is never shortened, only wrapped. While the
// acknowledge button shows, no line of the text lies under it.
TEST_F(WindowDuringJob, LongReportScrollsAndKeepsEveryWord)
{
    m_window->show();
    const std::string target = "/home/me/Music/Collections/The Very Long Name Of A Compilation Album That Goes On/"
                               "Disc 2/Live Recordings From The Summer Tour/Road Trip Through The Mountains/";
    std::string report;
    for (int line = 1; line <= 12; ++line) {
        report += "Line " + std::to_string(line) + " of a long report.\n";
    }
    report += MessageCatalogue::Format(MessageCatalogue::kTargetNotCreated, target, std::string("Permission denied"));
    m_window->FailWithText(report);
    ASSERT_TRUE(GuiDriver::WaitFor([&] { return Status()->isVisible(); }));

    EXPECT_EQ(Status()->text().toStdString(), report);
    EXPECT_FALSE(Status()->AllInView());
    QScrollBar* bar = Status()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum()) << "the end of the report is in view";
    const QRect button = m_window->ItemAs<QPushButton>(1003)->geometry().translated(-Status()->pos());
    const QRect viewport = Status()->viewport()->geometry();
    EXPECT_LE(viewport.bottom(), button.top()) << "no line lies under the acknowledge button";
    // The last line in view is the outcome's end.
    const QTextCursor last = Status()->cursorForPosition(QPoint(viewport.width() / 2, viewport.height() - 4));
    EXPECT_EQ(last.block().text().toStdString().substr(0, 20), report.substr(report.rfind('\n') + 1, 20));
    bar->setValue(0);
    EXPECT_EQ(Status()->cursorForPosition(QPoint(4, 4)).block().text().toStdString(), "Line 1 of a long report.");

    // A short text is in view whole, with no scroll bar.
    m_window->FailWithText("Can't create the target directory /tmp/x/: Permission denied. Nothing was copied.");
    EXPECT_TRUE(Status()->AllInView());
}

// A report that grows a line at a time, as a job writes it, and ends with failures (Details beside
// the acknowledge button) stays at its end: its last line, the outcome, is in view above the
// buttons without scrolling. A reader who scrolled up stays where they are; back at the end, the
// box follows again.
TEST_F(WindowDuringJob, GrowingReportFollowsItsEnd)
{
    m_window->show();
    ASSERT_TRUE(GuiDriver::WaitFor([&] { return Status()->isVisible(); }));
    const auto lastLineInView = [this] {
        const QRect viewport = Status()->viewport()->geometry();
        return Status()->cursorForPosition(QPoint(viewport.width() / 2, viewport.height() - 4)).block().text();
    };
    // The bar the reader sees (beside the text, above the buttons) tells where the text stands.
    const auto shownBar = [this] {
        for (QScrollBar* bar : Status()->findChildren<QScrollBar*>()) {
            if (bar != Status()->verticalScrollBar() && bar->orientation() == Qt::Vertical
                && bar->parentWidget() == Status()) {
                return bar;
            }
        }
        return static_cast<QScrollBar*>(nullptr);
    };
    m_window->ShowMessage(MessageCatalogue::kParsing);
    // Lines as a job on a real library writes them: long paths that wrap, then a count that
    // changes in place.
    for (int line = 1; line <= 60; ++line) {
        m_window->AppendText("/media/library/Various Artists/The Long Compilation Of Songs Disc " + std::to_string(line)
            + "/" + std::to_string(line) + " - A Song With A Long Title.flac could not be read\n");
        if (line % 7 == 0) {
            QCoreApplication::processEvents();
        }
    }
    m_window->AppendMessage(MessageCatalogue::kCopying);
    m_window->MarkProgressBase();
    for (int song = 1; song <= 30; ++song) {
        m_window->ShowProgress(std::to_string(song));
        if (song % 7 == 0) {
            QCoreApplication::processEvents();
        }
    }
    m_window->ShowProgressMessage(MessageCatalogue::kDone);
    QScrollBar* bar = Status()->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    m_window->NoteCopyFailure("/music/c.flac", "Permission denied");
    m_window->AppendText("\n32 songs were copied to /media/stick/Road.");
    m_window->FinishJob();
    QCoreApplication::processEvents();
    ASSERT_TRUE(m_window->ItemAs<QPushButton>(1034)->isVisible());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(lastLineInView().toStdString(), "32 songs were copied to /media/stick/Road.");
    ASSERT_NE(shownBar(), nullptr);
    EXPECT_EQ(shownBar()->maximum(), bar->maximum());
    EXPECT_EQ(shownBar()->value(), bar->value()) << "the bar shows the end";
    EXPECT_EQ(shownBar()->pageStep(), bar->pageStep());

    // A window put away while the report grows (minimized through a long job) shows its end when
    // it comes back.
    m_window->hide();
    for (int line = 1; line <= 40; ++line) {
        m_window->AppendText("While away " + std::to_string(line) + "\n");
    }
    m_window->AppendText("The end of the report.");
    m_window->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(lastLineInView().toStdString(), "The end of the report.");

    // Scrolled up by the reader, the box stays; scrolled back down, it follows the text again.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    m_window->AppendText("more\n");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), 0);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    m_window->AppendText("the end");
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(lastLineInView().toStdString(), "the end");
}

} // namespace
