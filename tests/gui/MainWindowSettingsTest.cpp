#include <gtest/gtest.h>
#include <tuple>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QToolButton>

#include "GuiDriver.h"
#include "app/Instructions.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "ui/OptionsDlg.h"
#include "ui/SpinButtonCtrl.h"
#include "ui/StaticLink.h"
#include "ui/StatusText.h"
#include "ui/ZobrelDlg.h"

namespace {

constexpr int kRadios[] = {1011, 1012, 1013, 1014};

// The main window's ways to change the settings: the Options dialog, the two folder buttons, and
// the maker's link.
class MainWindowSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::Reset();
        m_window = std::make_unique<CZobrelDlg>();
        m_window->show();
    }
    void TearDown() override
    {
        m_window.reset();
        TestProfile::Reset();
    }

    // Opens the Options dialog with its button and hands the dialog to `act`, which ends it.
    void WithOptions(const std::function<void(COptionsDlg&)>& act)
    {
        bool opened = false;
        GuiDriver::AnswerNextModal(m_window.get(), [&](QWidget* dialog) {
            opened = true;
            act(dynamic_cast<COptionsDlg&>(*dialog));
        });
        m_window->ItemAs<QPushButton>(1000)->click();
        EXPECT_TRUE(opened);
    }

    static bool Checked(const COptionsDlg& dialog, int id) { return dialog.ItemAs<QAbstractButton>(id)->isChecked(); }
    static CSpinButtonCtrl* Arrows(const COptionsDlg& dialog) { return dialog.ItemAs<CSpinButtonCtrl>(1010); }
    static void Ok(COptionsDlg& dialog) { dialog.ItemAs<QPushButton>(1)->click(); }

    std::string Status() const { return m_window->ItemAs<CStatusText>(1002)->text().toStdString(); }

    TempFolder m_temp;
    std::unique_ptr<CZobrelDlg> m_window;
};

// The dialog shows the stored values; Esc after changes stores nothing; the instructions are
// composed afresh after it closes.
TEST_F(MainWindowSettingsTest, OptionsShowStoredValuesAndEscStoresNothing)
{
    TestProfile::StoreRawInt("clean target dir", 0);
    TestProfile::StoreRawInt("ignore missing files", 1);
    TestProfile::StoreRawInt("split into subdirs", 0);
    TestProfile::StoreRawInt("number of subdirs", 25);
    TestProfile::StoreRawInt("renumber method", 2);
    TestProfile::StoreRawInt("ignore non mp3", 0);
    TestProfile::StoreRawInt("verify copies", 1);
    TestProfile::StoreRawInt("update target", 1);
    TestProfile::StoreRawInt("convert to mp3", 1);
    WithOptions([](COptionsDlg& dialog) {
        EXPECT_FALSE(Checked(dialog, 1007));
        EXPECT_TRUE(Checked(dialog, 1008));
        EXPECT_FALSE(Checked(dialog, 1006));
        EXPECT_FALSE(Checked(dialog, 1020));
        EXPECT_TRUE(Checked(dialog, 1022));
        EXPECT_TRUE(Checked(dialog, 1023));
        EXPECT_FALSE(Checked(dialog, 1024));
        EXPECT_TRUE(Checked(dialog, 1025));
        EXPECT_EQ(Arrows(dialog)->GetPos(), 25);
        EXPECT_EQ(dialog.ItemAs<QLineEdit>(1009)->text(), QStringLiteral("25"));
        EXPECT_FALSE(Arrows(dialog)->isEnabled());
        EXPECT_TRUE(dialog.ItemAs<QLineEdit>(1009)->isReadOnly());
        for (int method = 0; method < 4; ++method) {
            EXPECT_EQ(Checked(dialog, kRadios[method]), method == 2) << method;
        }
        dialog.ItemAs<QCheckBox>(1007)->click();
        dialog.ItemAs<QRadioButton>(1014)->click();
        GuiDriver::PressKey(&dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(TestProfile::Raw("clean target dir"), "0");
    EXPECT_EQ(TestProfile::Raw("renumber method"), "2");
    EXPECT_EQ(Status(), Instructions::Compose());
}

// OK stores every value as shown, the output folder untouched, and the instructions follow.
TEST_F(MainWindowSettingsTest, OptionsOkStoresWhatIsShown)
{
    TestProfile::StoreRaw("target directory", "/media/burn");
    WithOptions([](COptionsDlg& dialog) {
        dialog.ItemAs<QCheckBox>(1006)->click(); // splitting off
        dialog.ItemAs<QRadioButton>(1011)->click();
        dialog.ItemAs<QCheckBox>(1020)->click();
        dialog.ItemAs<QCheckBox>(1022)->click();                         // verify on
        dialog.ItemAs<QCheckBox>(1024)->click();                         // playlist for players on
        dialog.ItemAs<QCheckBox>(1025)->click();                         // conversion on
        EXPECT_FALSE(dialog.ItemAs<QCheckBox>(1030)->isEnabled());       // burning is of images
        dialog.ItemAs<QCheckBox>(1029)->click();                         // a disc image
        GuiDriver::PressKey(dialog.ItemAs<QLineEdit>(1009), Qt::Key_Up); // arrows off: no change
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("split into subdirs"), "0");
    EXPECT_EQ(TestProfile::Raw("renumber method"), "0");
    EXPECT_EQ(TestProfile::Raw("ignore non mp3"), "0");
    EXPECT_EQ(TestProfile::Raw("verify copies"), "1");
    EXPECT_EQ(TestProfile::Raw("write playlist"), "1");
    EXPECT_EQ(TestProfile::Raw("convert to mp3"), "1");
    EXPECT_EQ(TestProfile::Raw("write image"), "1");
    EXPECT_EQ(TestProfile::Raw("update target"), "0");
    EXPECT_EQ(TestProfile::Raw("number of subdirs"), "12");
    EXPECT_EQ(TestProfile::Raw("clean target dir"), "1");
    EXPECT_EQ(TestProfile::Raw("target directory"), "/media/burn");
    EXPECT_EQ(Status(), Instructions::Compose());
    EXPECT_NE(Status().find("copied to /media/burn and not be renumbered."), std::string::npos);
}

// The disc size and the drive are chosen beside the image box and follow it; OK stores them, and
// the instructions name the discs.
TEST_F(MainWindowSettingsTest, DiscSizeAndDriveChosenBesideTheImage)
{
    TestProfile::StoreRaw("burn drive", "stdio:/tmp/zobrel-disc.iso");
    WithOptions([](COptionsDlg& dialog) {
        auto* discs = dialog.ItemAs<QComboBox>(1039);
        EXPECT_FALSE(discs->isEnabled()); // sizes are of images
        dialog.ItemAs<QCheckBox>(1029)->click();
        ASSERT_TRUE(discs->isEnabled());
        discs->setCurrentIndex(discs->findText(QStringLiteral("DVD (4482 MiB)")));
        auto* drives = dialog.ItemAs<QComboBox>(1040);
        EXPECT_FALSE(drives->isEnabled()); // until burning is asked for
        dialog.ItemAs<QCheckBox>(1030)->click();
        EXPECT_TRUE(drives->isEnabled());
        EXPECT_EQ(drives->currentText(), QStringLiteral("stdio:/tmp/zobrel-disc.iso"));
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("disc"), "dvd");
    EXPECT_EQ(TestProfile::Raw("burn"), "1");
    EXPECT_EQ(TestProfile::Raw("burn drive"), "stdio:/tmp/zobrel-disc.iso");
    EXPECT_NE(Status().find("disc images (.iso) of DVD each"), std::string::npos) << Status();
}

// The Audio CD box and the image box exclude each other; with the Audio CD the disc sizes are its
// minutes. The box is toggled as a screen reader toggles it. OK stores "audio cd" and the minutes,
// and the instructions say where the songs go.
// Under the disc size, Options says how many discs the playlist dropped last takes, as the
// dialog shows the discs: before any drop, and for a folder, nothing.
TEST_F(MainWindowSettingsTest, DiscSizeSaysHowManyDiscsTheLastPlaylistTakes)
{
    TestProfile::StoreRawInt("write image", 1);
    TestProfile::StoreRaw("disc", "1M");
    TestProfile::StoreRaw("target directory", m_temp / "out/Road");
    WithOptions([](COptionsDlg& dialog) {
        EXPECT_EQ(dialog.ItemAs<QLabel>(1048)->text(), QString()) << "no playlist dropped yet";
        dialog.reject();
    });
    std::string lines;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        m_temp.Write(std::string("music/") + name, std::string(600 * 1024, name[0]));
        lines += std::string("music/") + name + "\n";
    }
    const std::string playlist = m_temp.Write("Road.m3u", lines);
    GuiDriver::DropFiles(m_window.get(), {playlist});
    ASSERT_TRUE(GuiDriver::WaitFor([this] { return m_window->ItemAs<QPushButton>(1003)->isVisible(); }));
    m_window->ItemAs<QPushButton>(1003)->click();
    WithOptions([](COptionsDlg& dialog) {
        EXPECT_EQ(dialog.ItemAs<QLabel>(1048)->text(), QStringLiteral("Road takes 3 discs."));
        auto* discs = dialog.ItemAs<QComboBox>(1039);
        discs->setCurrentIndex(discs->findData(QString()));
        Q_EMIT discs->activated(discs->currentIndex());
        EXPECT_EQ(dialog.ItemAs<QLabel>(1048)->text(), QStringLiteral("Road takes 1 disc."));
        dialog.ItemAs<QCheckBox>(1029)->click(); // a folder
        EXPECT_EQ(dialog.ItemAs<QLabel>(1048)->text(), QString());
        dialog.reject();
    });
}

TEST_F(MainWindowSettingsTest, AudioCdIsChosenInOptions)
{
    TestProfile::StoreRawInt("write image", 1);
    TestProfile::StoreRaw("disc", "dvd");
    WithOptions([](COptionsDlg& dialog) {
        auto* audio = dialog.ItemAs<QCheckBox>(1043);
        auto* image = dialog.ItemAs<QCheckBox>(1029);
        auto* discs = dialog.ItemAs<QComboBox>(1039);
        EXPECT_EQ(audio->text(), QStringLiteral("Make an Audio CD instead of files"));
        EXPECT_EQ(discs->currentText(), QStringLiteral("DVD (4482 MiB)"));
        auto* gap = dialog.ItemAs<QComboBox>(1047);
        EXPECT_FALSE(gap->isEnabled()) << "the gap is an Audio CD's";
        QAccessible::queryAccessibleInterface(audio)->actionInterface()->doAction(
            QAccessibleActionInterface::toggleAction());
        EXPECT_TRUE(audio->isChecked());
        EXPECT_FALSE(image->isChecked());
        EXPECT_TRUE(discs->isEnabled());
        EXPECT_EQ(discs->currentText(), QStringLiteral("80 minutes"));
        // What changes only a folder rests, and says why; the update rests for an image too.
        for (const int id : {1006, 1011, 1014, 1025, 1027, 1023, 1024}) {
            EXPECT_FALSE(dialog.ItemAs<QWidget>(id)->isEnabled()) << id;
            EXPECT_TRUE(dialog.ItemAs<QWidget>(id)->toolTip().startsWith(QStringLiteral("An Audio CD holds"))) << id;
        }
        // Its tracks can be evened out; it takes no tags of gain.
        auto* loudness = dialog.ItemAs<QComboBox>(1041);
        EXPECT_TRUE(loudness->isEnabled());
        const auto* items = qobject_cast<QStandardItemModel*>(loudness->model());
        ASSERT_NE(items, nullptr);
        EXPECT_FALSE(items->item(1)->isEnabled());
        EXPECT_TRUE(items->item(2)->isEnabled());
        EXPECT_TRUE(dialog.ItemAs<QWidget>(1007)->isEnabled()); // the erase question is a CD's too
        discs->setCurrentIndex(discs->findText(QStringLiteral("74 minutes")));
        ASSERT_TRUE(gap->isEnabled());
        EXPECT_EQ(gap->currentText(), QStringLiteral("2 s gaps"));
        gap->setCurrentIndex(gap->findText(QStringLiteral("no gaps")));
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("gap"), "0");
    EXPECT_NE(Status().find("no gap between tracks"), std::string::npos) << Status();
    EXPECT_EQ(TestProfile::Raw("audio cd"), "1");
    EXPECT_EQ(TestProfile::Raw("write image"), "0");
    EXPECT_EQ(TestProfile::Raw("disc"), "74");
    EXPECT_NE(Status().find("Its songs will become an Audio CD (.cue and .bin) in place of "), std::string::npos)
        << Status();
    EXPECT_NE(Status().find(", on discs of 74 minutes."), std::string::npos) << Status();
    EXPECT_EQ(Status().find("subdirs"), std::string::npos) << Status();
    // Checking the image again clears the Audio CD and offers the data discs' sizes.
    WithOptions([](COptionsDlg& dialog) {
        EXPECT_EQ(dialog.ItemAs<QComboBox>(1039)->currentText(), QStringLiteral("74 minutes"));
        dialog.ItemAs<QCheckBox>(1029)->click();
        EXPECT_FALSE(dialog.ItemAs<QCheckBox>(1043)->isChecked());
        EXPECT_EQ(dialog.ItemAs<QComboBox>(1039)->currentText(), QStringLiteral("none: one image"));
        EXPECT_TRUE(dialog.ItemAs<QWidget>(1006)->isEnabled());
        EXPECT_TRUE(dialog.ItemAs<QWidget>(1025)->isEnabled());
        EXPECT_FALSE(dialog.ItemAs<QWidget>(1023)->isEnabled());
        EXPECT_TRUE(dialog.ItemAs<QWidget>(1023)->toolTip().startsWith(QStringLiteral("A disc image is made")));
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("audio cd"), "0");
    EXPECT_EQ(TestProfile::Raw("disc"), "");
}

// The loudness list shows the stored mode (left as it is when none is stored); OK stores the chosen
// one as "loudness", and the instructions say what it does to a drop.
TEST_F(MainWindowSettingsTest, LoudnessIsChosenInOptions)
{
    for (const auto& [choice, stored, sentence] :
        {std::tuple {2, "2", "Loudness is evened out"}, std::tuple {1, "1", "Copies get ReplayGain tags"}}) {
        WithOptions([choice](COptionsDlg& dialog) {
            auto* loudness = dialog.ItemAs<QComboBox>(1041);
            EXPECT_EQ(loudness->currentText(),
                choice == 2 ? QStringLiteral("leave as it is") : QStringLiteral("even out in the songs"));
            loudness->setCurrentIndex(choice);
            Ok(dialog);
        });
        EXPECT_EQ(TestProfile::Raw("loudness"), stored);
        EXPECT_NE(Status().find(sentence), std::string::npos) << Status();
    }
}

// The player list offers the built-in profiles and the user's own; OK stores the chosen one, and
// the instructions name it.
TEST_F(MainWindowSettingsTest, PlayerIsChosenInOptions)
{
    TestProfile::StoreRaw("player profiles", "Kitchen radio: files a folder=99, letters=plain");
    WithOptions([](COptionsDlg& dialog) {
        auto* players = dialog.ItemAs<QComboBox>(1027);
        QStringList offered;
        for (int i = 0; i < players->count(); ++i) {
            offered << players->itemText(i);
        }
        EXPECT_EQ(offered,
            (QStringList {QStringLiteral("any"), QStringLiteral("stick"), QStringLiteral("cd"), QStringLiteral("old"),
                QStringLiteral("Kitchen radio")}));
        EXPECT_EQ(players->currentText(), QStringLiteral("any"));
        players->setCurrentText(QStringLiteral("Kitchen radio"));
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("player"), "Kitchen radio");
    EXPECT_NE(Status().find("made for the player profile Kitchen radio."), std::string::npos) << Status();
}

// The mp3 filter and conversion read as one choice: with conversion on, the filter's box says what
// it then does, and the bitrate of the conversions can be chosen; OK stores it and the
// instructions name it.
TEST_F(MainWindowSettingsTest, ConversionAndItsBitrateAreChosenInOptions)
{
    TestProfile::StoreRawInt("mp3 bitrate", 128);
    WithOptions([](COptionsDlg& dialog) {
        auto* filter = dialog.ItemAs<QCheckBox>(1020);
        auto* bitrates = dialog.ItemAs<QComboBox>(1036);
        EXPECT_EQ(filter->text(), QStringLiteral("Ignore files that don't have the extension '.mp3'"));
        EXPECT_FALSE(bitrates->isEnabled());
        EXPECT_EQ(bitrates->currentText(), QStringLiteral("128 kbps"));
        EXPECT_EQ(bitrates->itemText(0), QStringLiteral("VBR, about 190 kbps"));
        EXPECT_EQ(bitrates->count(), 15);

        dialog.ItemAs<QCheckBox>(1025)->click();
        EXPECT_EQ(filter->text(), QStringLiteral("Ignore files that hold no audio"));
        EXPECT_TRUE(bitrates->isEnabled());
        bitrates->setCurrentText(QStringLiteral("192 kbps"));
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("mp3 bitrate"), "192");
    EXPECT_EQ(TestProfile::Raw("convert to mp3"), "1");
    EXPECT_NE(Status().find("Other audio is converted to MP3 (192 kbps)."), std::string::npos) << Status();
}

// "Check Folder..." picks a folder and checks it against the player chosen in the list (not yet
// stored): the findings are counted, and listed in the details.
TEST_F(MainWindowSettingsTest, CheckFolderShowsTheFindings)
{
    const std::string stick = m_temp.MakeFolder("stick");
    m_temp.Write("stick/01 Song.flac", "not an MP3");
    WithOptions([&stick](COptionsDlg& dialog) {
        dialog.ItemAs<QComboBox>(1027)->setCurrentText(QStringLiteral("cd"));
        QString summary;
        QString details;
        GuiDriver::AnswerNextModal(&dialog, [&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("Zobrel: Check Folder"));
            GuiDriver::AnswerNextModal(&dialog, [&](QWidget* report) {
                auto* box = qobject_cast<QMessageBox*>(report);
                ASSERT_NE(box, nullptr);
                summary = box->text();
                details = box->detailedText();
                box->reject();
            });
            picker->setDirectory(QString::fromStdString(stick));
            static_cast<QDialog*>(picker)->accept();
        });
        dialog.ItemAs<QPushButton>(1028)->click();
        EXPECT_EQ(summary, QStringLiteral("1 finding for the player profile cd."));
        EXPECT_EQ(details, QStringLiteral("01 Song.flac: not an MP3; the player plays MP3 alone\n"));
        dialog.reject();
    });
    EXPECT_EQ(TestProfile::Raw("player"), ""); // the list is stored only by OK
}

// A repair moves the user's files: "Repair..." asks first, naming what moves, with No as the
// answer that Enter gives; No leaves every file as it was.
TEST_F(MainWindowSettingsTest, RepairAsksFirstNamingWhatMoves)
{
    // What a repair that did not end left waiting: the next one puts it back first.
    const std::string stick = m_temp.MakeFolder("stick");
    m_temp.Write("stick/.zobrel-repair/1/a.mp3", "a song that waits");
    m_temp.Write("stick/.zobrel-repair/journal", "zobrel-repair\t1\n1\twaiting\t\n");
    WithOptions([&stick](COptionsDlg& dialog) {
        QString asked;
        QString moves;
        bool noIsDefault = false;
        GuiDriver::AnswerNextModal(&dialog, [&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(picker, nullptr);
            GuiDriver::AnswerNextModal(&dialog, [&](QWidget* report) {
                auto* box = qobject_cast<QMessageBox*>(report);
                ASSERT_NE(box, nullptr);
                QAbstractButton* repair = nullptr;
                for (QAbstractButton* button : box->buttons()) {
                    repair = button->text() == QStringLiteral("Repair...") ? button : repair;
                }
                ASSERT_NE(repair, nullptr);
                EXPECT_NE(box->defaultButton(), repair);
                // Pressed first: the question opens once this box has closed.
                repair->click();
                GuiDriver::AnswerNextModal(&dialog, [&](QWidget* question) {
                    auto* yesNo = qobject_cast<QMessageBox*>(question);
                    ASSERT_NE(yesNo, nullptr);
                    asked = yesNo->text();
                    moves = yesNo->detailedText();
                    noIsDefault = yesNo->defaultButton() == yesNo->button(QMessageBox::No);
                    yesNo->button(QMessageBox::No)->click();
                });
            });
            picker->setDirectory(QString::fromStdString(stick));
            static_cast<QDialog*>(picker)->accept();
        });
        dialog.ItemAs<QPushButton>(1028)->click();
        EXPECT_TRUE(asked.endsWith(QStringLiteral("Repair now?"))) << asked.toStdString();
        EXPECT_EQ(moves, QStringLiteral(".zobrel-repair: what waits there put back where it belongs\n"));
        EXPECT_TRUE(noIsDefault);
        dialog.reject();
    });
    EXPECT_EQ(ReadWholeFile(stick + "/.zobrel-repair/1/a.mp3"), "a song that waits");
}

// "Song Folders..." edits the path map as text: a line that is no mapping is named and the text
// offered again; what OK of the options then stores is the map as edited.
TEST_F(MainWindowSettingsTest, SongFoldersEditThePathMap)
{
    TestProfile::StoreRaw("path map", "D:\\Music=/srv/music");
    WithOptions([](COptionsDlg& dialog) {
        std::vector<QString> offered;
        bool warned = false;
        const auto type = [&](const QString& text) {
            return [&, text](QWidget* input) {
                auto* edit = input->findChild<QPlainTextEdit*>();
                offered.push_back(edit->toPlainText());
                edit->setPlainText(text);
                dynamic_cast<QDialog*>(input)->accept();
            };
        };
        GuiDriver::AnswerNextModal(&dialog, type(QStringLiteral("D:\\Music=/srv/music\nnot a mapping")));
        // The warning, then the text again, corrected.
        GuiDriver::AnswerNextModal(&dialog, [&](QWidget* warning) {
            warned = true;
            GuiDriver::AnswerNextModal(
                &dialog, type(QStringLiteral("D:\\Music=/srv/music\n/storage/emulated/0=/media/phone")));
            dynamic_cast<QDialog*>(warning)->accept();
        });
        dialog.ItemAs<QPushButton>(1026)->click();
        EXPECT_TRUE(warned);
        ASSERT_EQ(offered.size(), 2U);
        EXPECT_EQ(offered[0], QStringLiteral("D:\\Music=/srv/music"));
        EXPECT_EQ(offered[1], QStringLiteral("D:\\Music=/srv/music\nnot a mapping"));
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("path map"), "D:\\Music=/srv/music\n/storage/emulated/0=/media/phone");
}

// The split box enables and disables the arrows at once; the arrows and the arrow keys step the
// number between 2 and 1000 and no further.
TEST_F(MainWindowSettingsTest, ArrowsFollowTheSplitBoxAndStopAtTheirLimits)
{
    TestProfile::StoreRawInt("number of subdirs", 3);
    WithOptions([](COptionsDlg& dialog) {
        EXPECT_TRUE(Arrows(dialog)->isEnabled());
        dialog.ItemAs<QCheckBox>(1006)->click();
        EXPECT_FALSE(Arrows(dialog)->isEnabled());
        dialog.ItemAs<QCheckBox>(1006)->click();
        EXPECT_TRUE(Arrows(dialog)->isEnabled());

        auto arrowButtons = Arrows(dialog)->findChildren<QToolButton*>();
        ASSERT_EQ(arrowButtons.size(), 2);
        QToolButton* down = arrowButtons[0]->arrowType() == Qt::DownArrow ? arrowButtons[0] : arrowButtons[1];
        for (int i = 0; i < 5; ++i) {
            down->click();
        }
        EXPECT_EQ(Arrows(dialog)->GetPos(), 2);
        Arrows(dialog)->SetPos(998);
        for (int i = 0; i < 5; ++i) {
            GuiDriver::PressKey(dialog.ItemAs<QLineEdit>(1009), Qt::Key_Up);
        }
        EXPECT_EQ(dialog.ItemAs<QLineEdit>(1009)->text(), QStringLiteral("1000"));
        Ok(dialog);
    });
    EXPECT_EQ(TestProfile::Raw("number of subdirs"), "1000");
}

struct StoredCase
{
    int storedCount;
    int storedMethod;
    std::string savedCount;
    std::string savedMethod;
};

// A stored count outside 2 to 1000 shows clamped and OK stores what is shown; a stored method
// outside 0 to 3 checks no radio button and OK stores -1.
TEST_F(MainWindowSettingsTest, OutOfRangeValuesShowAndSaveAsShown)
{
    for (const StoredCase& row : {StoredCase {0, 7, "2", "-1"}, StoredCase {5000, -3, "1000", "-1"}}) {
        TestProfile::StoreRawInt("number of subdirs", row.storedCount);
        TestProfile::StoreRawInt("renumber method", row.storedMethod);
        WithOptions([](COptionsDlg& dialog) {
            for (const int id : kRadios) {
                EXPECT_FALSE(Checked(dialog, id)) << id;
            }
            Ok(dialog);
        });
        EXPECT_EQ(TestProfile::Raw("number of subdirs"), row.savedCount);
        EXPECT_EQ(TestProfile::Raw("renumber method"), row.savedMethod);
    }
}

// "Output Directory..." opens the picker, titled and modal, on the current folder; confirming
// stores the chosen folder, cancelling keeps the old one; the instructions follow both.
TEST_F(MainWindowSettingsTest, OutputDirectoryStoresThePickedFolder)
{
    const std::string current = m_temp.MakeFolder("current");
    const std::string chosen = m_temp.MakeFolder("chosen");
    TestProfile::StoreRaw("target directory", current);

    for (const bool confirm : {false, true}) {
        GuiDriver::AnswerNextModal(m_window.get(), [&](QWidget* modal) {
            auto* picker = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(picker, nullptr);
            EXPECT_EQ(picker->windowTitle(), QStringLiteral("Zobrel: Pick target directory"));
            EXPECT_EQ(picker->directory().absolutePath().toStdString(), current);
            EXPECT_TRUE(picker->isModal());
            if (confirm) {
                picker->setDirectory(QString::fromStdString(chosen));
                static_cast<QDialog*>(picker)->accept();
            } else {
                picker->reject();
            }
        });
        m_window->ItemAs<QPushButton>(1001)->click();
        EXPECT_EQ(TestProfile::Raw("target directory"), confirm ? chosen : current);
        EXPECT_NE(Status().find("copied to 12 subdirs in " + (confirm ? chosen : current) + " and"), std::string::npos);
    }
}

// "Use Playlist Directory" clears the folder; the instructions name the playlist's folder.
TEST_F(MainWindowSettingsTest, UsePlaylistDirectoryClearsTheFolder)
{
    TestProfile::StoreRaw("target directory", "/media/burn");
    m_window->ItemAs<QPushButton>(1015)->click();
    EXPECT_TRUE(TestProfile::Has("target directory"));
    EXPECT_EQ(TestProfile::Raw("target directory"), "");
    EXPECT_NE(Status().find(R"(copied to 12 subdirs in playlistdir/playlistname and)"), std::string::npos);
}

// The maker's name is a blue link without underline or background, under a pointing hand; a
// release of the left button over it opens the maker's address, a press there released elsewhere
// does not, and a press on the window released over it does.
TEST_F(MainWindowSettingsTest, MakersLinkOpensTheMakersAddress)
{
    auto* link = m_window->ItemAs<CStaticLink>(1021);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), QStringLiteral("Ostrowane"));
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    EXPECT_FALSE(link->font().underline());
    EXPECT_FALSE(link->autoFillBackground());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    const UrlRecorder browser(QStringLiteral("https"));
    GuiDriver::Click(link, link->rect().center());
    ASSERT_EQ(browser.opened.size(), 1U);
    EXPECT_EQ(browser.opened[0].toString().toStdString(), "https://ostrowane.test/");
    EXPECT_EQ(browser.opened[0].toString().size(), 23);

    QMouseEvent pressOnLink(QEvent::MouseButtonPress, link->rect().center(), link->mapToGlobal(link->rect().center()),
        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(link, &pressOnLink);
    GuiDriver::ReleaseAt(link, QPoint(-20, -20));
    EXPECT_EQ(browser.opened.size(), 1U);

    GuiDriver::ReleaseAt(m_window.get(), link->geometry().center());
    EXPECT_EQ(browser.opened.size(), 2U);
    EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 0, 255));
}

// The link hands on nothing but a web address: no target and a caption that is none, or a target
// of another kind, open nothing.
TEST_F(MainWindowSettingsTest, LinkOpensOnlyWebAddresses)
{
    auto* link = m_window->ItemAs<CStaticLink>(1021);
    const UrlRecorder files(QStringLiteral("file"));
    const UrlRecorder browser(QStringLiteral("https"));
    for (const std::string target : {"", "file:///etc/passwd", "javascript:alert(1)", "https://"}) {
        link->m_address.m_strTarget = target;
        GuiDriver::Click(link, link->rect().center());
    }
    EXPECT_TRUE(files.opened.empty());
    EXPECT_TRUE(browser.opened.empty());
}

} // namespace
