#include "ZobrelDlg.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "FolderPicker.h"
#include "MissingFilesDlg.h"
#include "OptionsDlg.h"
#include "ProgramIcon.h"
#include "StaticLink.h"
#include "YesNoDlg.h"
#include "app/Instructions.h"
#include "app/JobSettings.h"
#include "app/MessageCatalogue.h"

namespace {

constexpr int kAcknowledgeId = 1003;
constexpr int kStatusId = 1002;
constexpr int kOptionsId = 1000;
constexpr int kOutputDirectoryId = 1001;
constexpr int kUsePlaylistDirectoryId = 1015;
constexpr int kLinkId = 1021;
// The buttons that input on and off enables and disables, in this order.
constexpr int kInputButtons[] = {kOutputDirectoryId, kOptionsId, kUsePlaylistDirectoryId, 1};
constexpr unsigned long kAboutMilliseconds = 1500;

} // namespace

CZobrelDlg::CZobrelDlg(QWidget* parent)
    : CPatternDlg(102, parent)
    , m_wndLink(new CStaticLink)
    , m_app(*this, *this)
    , m_status(ItemAs<QLabel>(kStatusId))
    , m_btnAcknowledge(ItemAs<QPushButton>(kAcknowledgeId))
{
    setWindowIcon(ProgramIcon());
    ReplaceItem(kLinkId, m_wndLink);
    connect(m_btnAcknowledge, &QPushButton::clicked, this, &CZobrelDlg::OnAcknowledge);
    connect(ItemAs<QPushButton>(kOptionsId), &QPushButton::clicked, this, &CZobrelDlg::OnOptions);
    connect(ItemAs<QPushButton>(kOutputDirectoryId), &QPushButton::clicked, this, &CZobrelDlg::OnOutputDirectory);
    connect(
        ItemAs<QPushButton>(kUsePlaylistDirectoryId), &QPushButton::clicked, this, &CZobrelDlg::OnUsePlaylistDirectory);
    m_status->clear();
    setAcceptDrops(true);
    ComposeInstructions();
    m_wndLink->m_address.m_strTarget = kMakerAddress;
}

void CZobrelDlg::ComposeInstructions()
{
    m_strStatus = Instructions::Compose();
    UpdateStatus();
}

void CZobrelDlg::ProcessDroppedPlaylist(const std::string& path)
{
    EnableInput(false);
    m_app.ProcessPlaylist(path);
}

void CZobrelDlg::reject()
{
    ShowMessage(MessageCatalogue::kAbout);
    Repaint();
    QThread::msleep(kAboutMilliseconds); // the window does not react meanwhile
    ComposeInstructions();
}

int CZobrelDlg::AskMissingFiles(const std::vector<std::string>& missing)
{
    CMissingFilesDlg dialog(this);
    dialog.SetMissingFiles(&missing);
    return dialog.DoModal();
}

int CZobrelDlg::AskYesNo(const std::string& question)
{
    CYesNoDlg dialog(question, this);
    return dialog.DoModal();
}

// Only the status text needs drawing: it is all that changes while a job runs.
void CZobrelDlg::Repaint()
{
    m_status->repaint();
}

void CZobrelDlg::UpdateStatus()
{
    m_status->setText(QString::fromStdString(m_strStatus));
}

void CZobrelDlg::ReadBackStatus()
{
    m_strStatus = m_status->text().toStdString();
}

void CZobrelDlg::EnableInput(bool on)
{
    setAcceptDrops(on);
    for (const int id : kInputButtons) {
        Item(id)->setEnabled(on);
    }
}

void CZobrelDlg::ShowAcknowledge()
{
    m_btnAcknowledge->show();
}

void CZobrelDlg::OnAcknowledge()
{
    m_btnAcknowledge->hide();
    EnableInput(true);
    ComposeInstructions();
}

void CZobrelDlg::OnOptions()
{
    COptionsDlg dialog(this);
    dialog.DoModal();
    ComposeInstructions();
}

// The settings record is read before the picker opens and stored after it closes; the picker is
// modal over this window, so no other button can change the settings in between.
void CZobrelDlg::OnOutputDirectory()
{
    auto settings = std::make_unique<CJobSettings>();
    BrowseForFolder(settings->m_strTargetDir, "Zobrel: Pick target directory", this);
    settings.reset();
    ComposeInstructions();
}

void CZobrelDlg::OnUsePlaylistDirectory()
{
    auto settings = std::make_unique<CJobSettings>();
    settings->m_strTargetDir.clear();
    settings.reset();
    ComposeInstructions();
}

// A press on the window's background released over the link opens it, as a release over the
// link does; Qt hands the release to the widget that took the press, so it is passed on here.
void CZobrelDlg::mouseReleaseEvent(QMouseEvent* event)
{
    CPatternDlg::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_wndLink->geometry().contains(event->position().toPoint())) {
        m_wndLink->OnLButtonUp();
    }
}

void CZobrelDlg::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    }
}

// One local file runs the job; any other number of files is refused with a message. The job
// starts once the drop is complete, so that the program the file came from is not kept waiting.
void CZobrelDlg::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    if (urls.size() != 1) {
        FailWithMessage(MessageCatalogue::kOnePlaylistOnly);
        return;
    }
    const std::string path = QFile::encodeName(urls.front().toLocalFile()).toStdString();
    if (path.empty()) {
        return; // no local file behind it: ignored, input stays on
    }
    EnableInput(false);
    QTimer::singleShot(0, this, [this, path] { m_app.ProcessPlaylist(path); });
}
