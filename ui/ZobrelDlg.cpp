#include "ZobrelDlg.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "FailedSongsDlg.h"
#include "FolderPicker.h"
#include "MissingFilesDlg.h"
#include "OptionsDlg.h"
#include "ProgramIcon.h"
#include "SetSyncDlg.h"
#include "SettingsWarning.h"
#include "StartFolder.h"
#include "StaticLink.h"
#include "StatusText.h"
#include "YesNoDlg.h"
#include "app/DiscBurning.h"
#include "app/Instructions.h"
#include "app/JobKind.h"
#include "app/JobSettings.h"
#include "app/MessageCatalogue.h"
#include "app/TextFormat.h"
#include "disc/DiscBurner.h"
#include "output/PlaylistSet.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"
#include "platform/ProfileStore.h"
#include "playlist/PlaylistFormats.h"

namespace {

constexpr int kAcknowledgeId = 1003;
constexpr int kStatusId = 1002;
constexpr int kOptionsId = 1000;
constexpr int kOutputDirectoryId = 1001;
constexpr int kUsePlaylistDirectoryId = 1015;
constexpr int kLinkId = 1021;
constexpr int kOpenPlaylistId = 1030;
constexpr int kStopId = 1031;
constexpr int kProgressId = 1032;
constexpr int kDetailsId = 1034;
constexpr int kSyncId = 1045;
// The buttons that input on and off enables and disables, in this order.
constexpr int kInputButtons[] = {kOutputDirectoryId, kOptionsId, kUsePlaylistDirectoryId, 1, kOpenPlaylistId, kSyncId};
constexpr int kProgressSteps = 1000;
constexpr unsigned long kAboutMilliseconds = 1500;

} // namespace

CZobrelDlg::CZobrelDlg(QWidget* parent)
    : CPatternDlg(102, parent)
    , m_wndLink(new CStaticLink)
    , m_status(new CStatusText)
    , m_btnAcknowledge(ItemAs<QPushButton>(kAcknowledgeId))
    , m_btnDetails(ItemAs<QPushButton>(kDetailsId))
    , m_progress(new QProgressBar)
    , m_btnStop(ItemAs<QPushButton>(kStopId))
    , m_btnOpen(ItemAs<QPushButton>(kOpenPlaylistId))
    , m_btnSync(ItemAs<QPushButton>(kSyncId))
    , m_job(*this, *this, this)
{
    // A window of its own, not a dialog over another: its own taskbar entry, in the window switcher.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    setWindowIcon(ProgramIcon());
    ReplaceItem(kLinkId, m_wndLink);
    ReplaceItem(kStatusId, m_status);
    m_status->setFont(font());
    ReplaceItem(kProgressId, m_progress);
    m_progress->setRange(0, kProgressSteps);
    m_progress->setTextVisible(true);
    m_progress->setAccessibleName(QStringLiteral("Progress"));
    m_progress->hide();
    connect(m_btnStop, &QPushButton::clicked, this, &CZobrelDlg::OnStop);
    connect(m_btnOpen, &QPushButton::clicked, this, &CZobrelDlg::OnOpenPlaylist);
    connect(m_btnSync, &QPushButton::clicked, this, &CZobrelDlg::OnSync);
    auto* open = new QShortcut(QKeySequence::Open, this);
    connect(open, &QShortcut::activated, this, [this] {
        if (m_btnOpen->isVisible() && m_btnOpen->isEnabled()) {
            OnOpenPlaylist();
        }
    });
    connect(m_btnAcknowledge, &QPushButton::clicked, this, &CZobrelDlg::OnAcknowledge);
    connect(m_btnDetails, &QPushButton::clicked, this, &CZobrelDlg::OnDetails);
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
    m_btnSync->setVisible(!m_job.Running() && !SetDevice().empty());
}

// The output folder chosen, read without a settings record: a record writes back when it goes,
// and this one is read while others are open.
std::string CZobrelDlg::OutputFolder()
{
    return platform::ProfileStore().GetString("target directory", {});
}

// The output folder where it holds a set of playlists, ending with a separator; else empty.
std::string CZobrelDlg::SetDevice() const
{
    std::string device = OutputFolder();
    if (device.empty()) {
        return {};
    }
    device += device.ends_with('/') ? "" : "/";
    return platform::Exists(device + PlaylistSet::kFileName) ? device : std::string();
}

// Several playlists become a set in the output folder, each in a folder of its own; without an
// output folder of their own they have nowhere to go together.
void CZobrelDlg::ProcessPlaylists(const std::vector<std::string>& paths)
{
    std::string device = OutputFolder();
    if (device.empty()) {
        FailWithMessage(MessageCatalogue::kSetNeedsAFolder);
        return;
    }
    device += device.ends_with('/') ? "" : "/";
    CSetJob::Request request;
    request.device = device;
    for (const std::string& path : paths) {
        request.playlists.push_back(platform::AbsolutePath(path));
    }
    ProcessSet(std::move(request));
}

void CZobrelDlg::ProcessSet(CSetJob::Request request)
{
    EnableInput(false);
    ShowJobControls(true);
    m_failures.clear();
    m_job.StartSet(std::move(request), [this] { JobEnded(); });
}

void CZobrelDlg::BurnDisc(const std::string& disc)
{
    std::string drive = CJobSettings().m_strBurnDrive;
    if (drive.empty()) {
        const std::vector<std::string> drives = CDiscBurner::Drives();
        if (drives.empty()) {
            FailWithText(MessageCatalogue::Format(MessageCatalogue::kNoDrive, disc));
            return;
        }
        drive = drives.front();
    }
    std::string why;
    const std::string question = DiscBurning::Question(disc, drive, why);
    if (question.empty()) {
        FailWithText(why);
        return;
    }
    if (AskYesNo(question) != DialogResult::kYes) {
        return;
    }
    EnableInput(false);
    ShowJobControls(true);
    m_failures.clear();
    m_job.StartBurn(disc, drive, [this] { JobEnded(); });
}

void CZobrelDlg::OnSync()
{
    CSetJob::Request request;
    request.device = SetDevice();
    request.syncAll = true;
    if (!request.device.empty()) {
        ProcessSet(std::move(request));
    }
}

// The report of a job may come while its thread still waits for the disk; the acknowledge button,
// and with it the input, comes back only once the job has ended.
void CZobrelDlg::ProcessDroppedPlaylist(const std::string& path, std::function<void()> finished)
{
    m_lastPlaylist = path;
    // A disc made earlier is burned as it is, after asking.
    if (DiscBurning::IsDisc(path)) {
        BurnDisc(path);
        return;
    }
    // An output folder that holds a set takes the playlist into the set.
    if (!SetDevice().empty() && !CJobKind::Of(CJobSettings()).MakesDisc()) {
        ProcessPlaylists({path});
        return;
    }
    EnableInput(false);
    ShowJobControls(true);
    m_failures.clear();
    m_job.Start(path, [this, finished = std::move(finished)] {
        JobEnded();
        if (finished) {
            finished();
        }
    });
}

// The job's thread has gone: the controls of a job go, and a report waiting for it is acknowledged.
void CZobrelDlg::JobEnded()
{
    ShowJobControls(false);
    if (m_acknowledgeWhenEnded) {
        m_acknowledgeWhenEnded = false;
        ShowAcknowledge();
    }
}

void CZobrelDlg::ProcessPlaylistWhenPainted(const std::string& path)
{
    m_playlistWhenPainted = path;
    update();
}

// The job starts after the paint that showed Ready has gone to the screen.
void CZobrelDlg::paintEvent(QPaintEvent* event)
{
    CPatternDlg::paintEvent(event);
    if (m_playlistWhenPainted) {
        QTimer::singleShot(0, this, [this, path = std::move(*m_playlistWhenPainted)] { ProcessDroppedPlaylist(path); });
        m_playlistWhenPainted.reset();
    }
}

void CZobrelDlg::reject()
{
    if (m_job.Running()) {
        return; // the job goes on, and its report stays in view
    }
    // A report stays until it is acknowledged: the note leaves the window as it was.
    const bool reported = !m_btnAcknowledge->isHidden();
    const std::string shown = m_strStatus;
    ShowMessage(MessageCatalogue::kAbout);
    // The note reaches the screen before the pause: painted now, and the window system waited for.
    m_status->viewport()->repaint();
    QGuiApplication::sync();
    QThread::msleep(kAboutMilliseconds); // the window does not react meanwhile
    if (reported) {
        m_strStatus = shown;
        UpdateStatus();
    } else {
        ComposeInstructions();
    }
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

int CZobrelDlg::AskSetSync(const std::string& preview, double fullAfter)
{
    CSetSyncDlg dialog(preview, fullAfter, this);
    return dialog.DoModal();
}

// Only the status text needs drawing: it is all that changes while a job runs.
void CZobrelDlg::Repaint()
{
    m_status->viewport()->update();
}

void CZobrelDlg::UpdateStatus()
{
    m_status->SetStatus(QString::fromStdString(m_strStatus));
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

// The status text flows around the button, so that no word of the report hides behind it.
void CZobrelDlg::ShowAcknowledge()
{
    if (m_job.Running()) {
        m_acknowledgeWhenEnded = true;
        return;
    }
    m_btnAcknowledge->show();
    QRect covered = m_btnAcknowledge->geometry();
    if (!m_failures.empty()) {
        m_btnDetails->show();
        covered |= m_btnDetails->geometry();
    }
    m_status->SetCovered(covered.translated(-m_status->pos()));
}

void CZobrelDlg::OnAcknowledge()
{
    m_btnAcknowledge->hide();
    m_btnDetails->hide();
    m_failures.clear(); // the next report is of another job, or of none
    m_status->SetCovered({});
    EnableInput(true);
    ComposeInstructions();
}

// While a job runs, the bar and Stop stand where "Open Playlist..." stands otherwise.
void CZobrelDlg::ShowJobControls(bool running)
{
    m_btnOpen->setVisible(!running);
    m_btnSync->setVisible(!running && !SetDevice().empty());
    m_progress->setVisible(running);
    m_progress->setValue(0);
    m_progress->setFormat(QString());
    m_btnStop->setVisible(running);
    m_btnStop->setEnabled(running);
    m_copyStarted = false;
}

// The share of the bytes on the disk, the song under way, and the time left; once
// every song had its turn and the disk still writes, that phase by its name.
void CZobrelDlg::NoteProgress(const CopyProgress& progress)
{
    if (!m_copyStarted) {
        m_copyStarted = true;
        m_copyStart = std::chrono::steady_clock::now();
    }
    const double share = progress.Share();
    m_progress->setValue(static_cast<int>(share * kProgressSteps));
    // The song under way, as the status text counts: "Copying files... 2" is song 2 of 4.
    const int song = std::min(progress.songsDone + 1, progress.songsTotal);
    QString text = QStringLiteral("%1% \u2013 song %2 of %3")
                       .arg(static_cast<int>(share * 100))
                       .arg(song)
                       .arg(progress.songsTotal);
    const double secondsGone = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_copyStart).count();
    if (progress.Writing()) {
        text += QStringLiteral(", writing to the device");
    } else if (const std::optional<double> secondsLeft = progress.SecondsLeft(secondsGone)) {
        text += QStringLiteral(", %1 left").arg(QString::fromStdString(TextFormat::Duration(*secondsLeft)));
    }
    m_progress->setFormat(text);
}

void CZobrelDlg::NoteCopyFailure(const std::string& song, const std::string& reason)
{
    m_failures.emplace_back(song, reason);
}

// Missing songs are listed in Details with the songs that could not be copied.
void CZobrelDlg::NoteMissing(const std::vector<std::string>& songs)
{
    for (const std::string& song : songs) {
        m_failures.emplace_back(song, MessageCatalogue::Load(MessageCatalogue::kMissingSong));
    }
}

void CZobrelDlg::OnDetails()
{
    CFailedSongsDlg dialog(m_failures, this);
    dialog.DoModal();
}

// Stop ends the job as Ctrl+C ends a headless one: the copy in progress dropped, what was copied
// flushed, and the report says how many songs were copied.
void CZobrelDlg::OnStop()
{
    m_btnStop->setEnabled(false);
    platform::Interruption::Request();
}

void CZobrelDlg::OnOpenPlaylist()
{
    QStringList patterns;
    for (const std::string_view extension : PlaylistFormats::Extensions()) {
        patterns << QLatin1Char('*') + QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size()));
    }
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Zobrel: Open Playlist"),
        QFile::decodeName(QByteArray::fromStdString(StartFolder::Get())),
        QStringLiteral("Playlists (%1);;All files (*)").arg(patterns.join(QLatin1Char(' '))));
    std::vector<std::string> chosen;
    for (const QString& path : paths) {
        chosen.push_back(QFile::encodeName(path).toStdString());
    }
    if (chosen.empty()) {
        return;
    }
    StartFolder::Remember(chosen.front());
    if (chosen.size() == 1) {
        ProcessDroppedPlaylist(chosen.front());
    } else {
        ProcessPlaylists(chosen);
    }
}

void CZobrelDlg::OnOptions()
{
    COptionsDlg dialog(this);
    dialog.SetLastPlaylist(m_lastPlaylist);
    dialog.DoModal();
    ComposeInstructions();
}

// The settings record is read before the picker opens and stored after it closes; the picker is
// modal over this window, so no other button can change the settings in between.
void CZobrelDlg::OnOutputDirectory()
{
    auto settings = std::make_unique<CJobSettings>();
    BrowseForFolder(settings->m_strTargetDir, "Zobrel: Pick target directory", this);
    SaveOrWarn(*settings, this);
    settings.reset();
    ComposeInstructions();
}

void CZobrelDlg::OnUsePlaylistDirectory()
{
    auto settings = std::make_unique<CJobSettings>();
    settings->m_strTargetDir.clear();
    SaveOrWarn(*settings, this);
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

// One local file runs the job; several become a set in the output folder. The job runs on its own
// thread, so the program the files came from is not kept waiting.
void CZobrelDlg::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    event->acceptProposedAction();
    std::vector<std::string> paths;
    for (const QUrl& url : urls) {
        if (std::string path = QFile::encodeName(url.toLocalFile()).toStdString(); !path.empty()) {
            paths.push_back(std::move(path));
        }
    }
    if (paths.empty() || m_job.Running()) {
        return; // no local file behind it: ignored, input stays on
    }
    if (paths.size() == 1) {
        ProcessDroppedPlaylist(paths.front());
    } else {
        ProcessPlaylists(paths);
    }
}
