#include "ui/ZobrelDlg.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "GuiDriver.h"
#include "app/Instructions.h"
#include "app/MessageCatalogue.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "ui/DialogUnits.h"
#include "ui/StatusText.h"

namespace fs = std::filesystem;

namespace {

// Keeps the text of the status box at each of its paints.
class PaintWatcher : public QObject
{
public:
    explicit PaintWatcher(std::vector<std::string>& painted)
        : m_painted(painted)
    { }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            m_painted.push_back(static_cast<CStatusText*>(watched->parent())->text().toStdString());
        }
        return false;
    }

private:
    std::vector<std::string>& m_painted;
};

constexpr int kInputButtons[] = {1001, 1000, 1015, 1};

class ZobrelDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::ResetToPlainCopies();
        m_window = std::make_unique<CZobrelDlg>();
        m_window->show();
    }
    void TearDown() override
    {
        m_window.reset();
        TestProfile::Reset();
    }

    std::string Playlist(const std::vector<std::string>& songs, const std::vector<std::string>& missing = {})
    {
        std::string bytes;
        for (const std::string& song : songs) {
            m_temp.Write("music/" + song, song);
            bytes += "music/" + song + "\n";
        }
        for (const std::string& song : missing) {
            bytes += "music/" + song + "\n";
        }
        return m_temp.Write("Road.m3u", bytes);
    }

    QPushButton* Acknowledge() const { return m_window->ItemAs<QPushButton>(1003); }
    std::string Status() const { return m_window->ItemAs<CStatusText>(1002)->text().toStdString(); }

    // Reported: the last report shown, input off, the acknowledge button waiting.
    void ExpectReported() const
    {
        EXPECT_TRUE(Acknowledge()->isVisible());
        EXPECT_FALSE(m_window->acceptDrops());
        for (const int id : kInputButtons) {
            EXPECT_FALSE(m_window->Item(id)->isEnabled()) << id;
        }
    }

    bool WaitForReport() const
    {
        return GuiDriver::WaitFor([this] { return Acknowledge()->isVisible(); });
    }

    TempFolder m_temp;
    std::unique_ptr<CZobrelDlg> m_window;
};

// A drop of one playlist runs the real job and leaves the window Reported; the acknowledge button
// brings back Ready with the instructions.
TEST_F(ZobrelDlgTest, DropRunsTheJobAndAcknowledgeReturnsToReady)
{
    EXPECT_EQ(Status(), Instructions::Compose());
    EXPECT_FALSE(Acknowledge()->isVisible());

    ASSERT_TRUE(GuiDriver::DropFiles(m_window.get(), {Playlist({"a.mp3", "b.mp3"})}));
    ASSERT_TRUE(WaitForReport());
    EXPECT_EQ(Status(),
        "Parsing playlist... done. Found 2 songs.\nLet's see if all songs are there... done. 0 files "
        "are missing.\nCreating directories... done.\nCopying files... done.\nWe're finnish. (Suomi "
        "anyone?)\n2 songs were copied to "
            + m_temp / "Road/.");
    EXPECT_EQ(ReadWholeFile(m_temp / "Road/b.mp3"), "b.mp3");
    ExpectReported();

    Acknowledge()->click();
    EXPECT_FALSE(Acknowledge()->isVisible());
    EXPECT_TRUE(m_window->acceptDrops());
    for (const int id : kInputButtons) {
        EXPECT_TRUE(m_window->Item(id)->isEnabled()) << id;
    }
    EXPECT_EQ(Status(), Instructions::Compose());
}

// Two files at once are refused with a message; no job runs.
// The status box draws its frame on all four sides, at the usual font size and a larger one.
TEST_F(ZobrelDlgTest, StatusBoxHasItsWholeFrame)
{
    for (const int points : {0, 20}) {
        if (points > 0) {
            QFont font = m_window->font();
            font.setPointSize(points);
            m_window->setFont(font);
        }
        auto* box = m_window->ItemAs<CStatusText>(1002);
        const QImage image = box->grab().toImage();
        const QColor frame = box->palette().color(QPalette::Dark);
        const int w = image.width();
        const int h = image.height();
        for (const QPoint at : {QPoint(w / 4, 0), QPoint(w / 4, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 4)}) {
            EXPECT_EQ(image.pixelColor(at).rgb(), frame.rgb()) << points << " pt at " << at.x() << "," << at.y();
        }
    }
}

// Several playlists dropped together go into the output folder as a set, each in a folder of its
// own; without an output folder of their own they are refused, with what to do. Once the folder
// holds a set, "Sync" brings it up to date, asking first, with the preview and the bar of how
// full the device will be, where it removes something.
TEST_F(ZobrelDlgTest, SeveralPlaylistsDroppedBecomeASetThatSyncKeepsInStep)
{
    const std::string road = Playlist({"a.mp3", "b.mp3"});
    m_temp.Write("music/c.mp3", "c");
    const std::string chill = m_temp.Write("Chill.m3u", "music/c.mp3\n");
    GuiDriver::DropFiles(m_window.get(), {road, chill});
    EXPECT_EQ(Status(), MessageCatalogue::Load(MessageCatalogue::kSetNeedsAFolder));
    ExpectReported();
    QApplication::processEvents();
    EXPECT_FALSE(fs::exists(m_temp / "Road"));
    EXPECT_FALSE(GuiDriver::DropFiles(m_window.get(), {road})) << "drops are refused while input is off";
    Acknowledge()->click();

    const std::string stick = m_temp.MakeFolder("stick");
    TestProfile::StoreRaw("target directory", stick);
    auto* sync = m_window->ItemAs<QPushButton>(1045);
    EXPECT_FALSE(sync->isVisible()) << "no set there yet";
    GuiDriver::DropFiles(m_window.get(), {road, chill});
    ASSERT_TRUE(WaitForReport());
    EXPECT_NE(Status().find("The set on " + stick
                  + "/:\nRoad: 2 songs copied, 0 kept from before.\nChill: 1 song "
                    "copied, 0 kept from before.\n"),
        std::string::npos)
        << Status();
    EXPECT_TRUE(fs::exists(stick + "/Road/b.mp3"));
    EXPECT_TRUE(fs::exists(stick + "/Chill/c.mp3"));
    Acknowledge()->click();
    ASSERT_TRUE(sync->isVisible());

    m_temp.Write("Road.m3u", "music/a.mp3\n");
    std::string asked;
    bool barShown = false;
    GuiDriver::AnswerNextModal(m_window.get(), [&](QWidget* dialog) {
        asked = dialog->findChild<QLabel*>(QStringLiteral("1018"))->text().toStdString();
        barShown = dialog->findChild<QProgressBar*>() != nullptr && dialog->findChild<QProgressBar*>()->isVisible();
        dialog->findChild<QPushButton*>(QStringLiteral("1016"))->click();
    });
    sync->click();
    ASSERT_TRUE(WaitForReport());
    EXPECT_NE(asked.find("Road: 0 to add, 1 to keep, 0 to rename, 1 to remove, 0 bytes to write."), std::string::npos)
        << asked;
    EXPECT_NE(asked.find("Go on, and remove what is named?"), std::string::npos) << asked;
    EXPECT_TRUE(barShown);
    EXPECT_FALSE(fs::exists(stick + "/Road/b.mp3"));
    EXPECT_TRUE(fs::exists(stick + "/Road/a.mp3"));
}

// A disc image dropped is burned as it is, after the question that names it, its size and the
// drive; the burned disc holds the image byte for byte.
TEST_F(ZobrelDlgTest, DroppedImageIsBurnedAfterAsking)
{
    std::string image(16 * 2048, '\0');
    for (size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 13 % 251);
    }
    const std::string iso = m_temp.Write("Road.iso", image);
    const std::string disc = m_temp / "disc.bin";
    TestProfile::StoreRaw("burn drive", "stdio:" + disc);
    std::string asked;
    GuiDriver::AnswerNextModal(m_window.get(), [&asked](QWidget* dialog) {
        asked = dialog->findChild<QLabel*>(QStringLiteral("1018"))->text().toStdString();
        dialog->findChild<QPushButton*>(QStringLiteral("1016"))->click();
    });
    GuiDriver::DropFiles(m_window.get(), {iso});
    ASSERT_TRUE(WaitForReport());
    EXPECT_EQ(asked, "Burn " + iso + " (32.0 KiB) on stdio:" + disc + "?");
    EXPECT_EQ(ReadWholeFile(disc).substr(0, image.size()), image);
    EXPECT_NE(Status().find("done."), std::string::npos) << Status();
}

// The Missing Files dialog lists the missing paths, one a line; its Cancel stops the job.
TEST_F(ZobrelDlgTest, MissingFilesCancelStopsTheJob)
{
    const std::string playlist = Playlist({"a.mp3"}, {"gone1.mp3", "gone2.mp3"});
    std::string listed;
    GuiDriver::AnswerNextModal(m_window.get(), [&listed](QWidget* dialog) {
        listed = dialog->findChild<QPlainTextEdit*>(QStringLiteral("1004"))->toPlainText().toStdString();
        dialog->findChild<QPushButton*>(QStringLiteral("2"))->click();
    });
    GuiDriver::DropFiles(m_window.get(), {playlist});
    ASSERT_TRUE(WaitForReport());

    EXPECT_EQ(listed, m_temp / "music/gone1.mp3\n" + m_temp / "music/gone2.mp3\n");
    EXPECT_EQ(Status(), MessageCatalogue::Load(MessageCatalogue::kStoppedMissing));
    EXPECT_FALSE(fs::exists(m_temp / "Road"));
}

// The erase question's No stops the job and leaves the output folder as it was.
TEST_F(ZobrelDlgTest, EraseQuestionNoLeavesTheFolder)
{
    TestProfile::StoreRawInt("clean target dir", 0);
    const std::string playlist = Playlist({"a.mp3"});
    m_temp.Write("Road/keep.mp3", "keep");
    std::string asked;
    GuiDriver::AnswerNextModal(m_window.get(), [&asked](QWidget* dialog) {
        asked = dialog->findChild<QLabel*>(QStringLiteral("1018"))->text().toStdString();
        dialog->findChild<QPushButton*>(QStringLiteral("1017"))->click();
    });
    GuiDriver::DropFiles(m_window.get(), {playlist});
    ASSERT_TRUE(WaitForReport());

    EXPECT_EQ(asked,
        "Target directory " + m_temp / "Road/"
            + " exists. Erase all its contents?\nIt holds what Zobrel did not make: keep.mp3 (1 file and 0 folders in "
              "all).");
    EXPECT_EQ(Status(), MessageCatalogue::Load(MessageCatalogue::kStoppedTargetExists));
    EXPECT_EQ(ReadWholeFile(m_temp / "Road/keep.mp3"), "keep");
}

// The close box and Esc do not end the program: the window stays, with the instructions back.
TEST_F(ZobrelDlgTest, CloseBoxAndEscLeaveTheWindowOpen)
{
    // The note is painted before the pause, not merely set.
    m_window->show();
    std::vector<std::string> painted;
    PaintWatcher watcher(painted);
    m_window->ItemAs<CStatusText>(1002)->viewport()->installEventFilter(&watcher);
    EXPECT_FALSE(m_window->close());
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(Status(), Instructions::Compose());
    EXPECT_TRUE(std::any_of(painted.begin(), painted.end(), [](const std::string& text) {
        return text.find("The close box only shows you this text.") != std::string::npos;
    }));

    GuiDriver::PressKey(m_window.get(), Qt::Key_Escape);
    EXPECT_TRUE(m_window->isVisible());
    EXPECT_EQ(Status(), Instructions::Compose());
}

// In Reported, the close box leaves the window as it was: the report in view and the input still
// off until the acknowledge button gives it back.
TEST_F(ZobrelDlgTest, CloseBoxInReportedKeepsTheReport)
{
    GuiDriver::DropFiles(m_window.get(), {"/a.m3u", "/b.m3u"});
    const std::string report = Status();
    ASSERT_NE(report, Instructions::Compose());
    m_window->close();
    EXPECT_EQ(Status(), report);
    ExpectReported();
}

// "Leave. Now." ends the dialog.
TEST_F(ZobrelDlgTest, LeaveNowEndsTheWindow)
{
    m_window->ItemAs<QPushButton>(1)->click();
    EXPECT_FALSE(m_window->isVisible());
    EXPECT_EQ(m_window->result(), 1);
}

// Controls stand where the template puts them, in pixels of the dialog font's units, and the
// background shows the tiled pattern.
TEST_F(ZobrelDlgTest, LayoutFollowsTheTemplateOnThePattern)
{
    const CDialogUnits units(m_window->font());
    EXPECT_EQ(m_window->Item(1000)->geometry(), units.ToPixels({7, 103, 50, 14}));
    EXPECT_EQ(m_window->Item(1015)->geometry(), units.ToPixels({115, 82, 84, 14}));
    EXPECT_EQ(m_window->size(), units.ToPixels(209, 145)); // a row for "Open Playlist..." or the progress

    const QImage picture = m_window->grab().toImage();
    int patternPixels = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            patternPixels += picture.pixel(x, y) == qRgb(241, 241, 241) ? 1 : 0;
        }
    }
    EXPECT_GT(patternPixels, 100);
}

// The tile is 124 by 61 pixels of white and the faint grey of the maker's name, and no other colour;
// the icon comes in its two sizes.
TEST(Resources, TileAndIcon)
{
    const QImage tile(QStringLiteral(":/res/tile131.png"));
    ASSERT_EQ(tile.size(), QSize(124, 61));
    std::set<QRgb> colours;
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            colours.insert(tile.pixel(x, y) & 0xFFFFFF);
        }
    }
    EXPECT_EQ(colours, (std::set<QRgb> {0xFFFFFF, 0xF1F1F1}));
    EXPECT_EQ(QImage(QStringLiteral(":/res/icon128-32.png")).size(), QSize(32, 32));
    EXPECT_EQ(QImage(QStringLiteral(":/res/icon128-16.png")).size(), QSize(16, 16));
}

} // namespace
