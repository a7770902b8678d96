#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "JobThread.h"
#include "PatternDlg.h"
#include "app/JobQuestions.h"
#include "app/StatusWindow.h"

class CStaticLink;
class CStatusText;
class QProgressBar;
class QPushButton;

// The program's window: the drop target for playlists, the status text, the input buttons (and
// "Open Playlist...", Ctrl+O, for a playlist chosen in a file dialog), the acknowledge button and
// the maker's name; after a job with failed songs, "Details..." beside the acknowledge button
// lists them. While a job runs, a progress bar and a Stop button in the place of "Open
// Playlist...". It shows the copy job's reports and asks its
// questions. Ready (instructions, input on) -> Working (a job runs, input off) -> Reported (the
// job's last report, the acknowledge button) -> Ready again through that button. Only
// "Leave. Now." ends it; the close box and Esc show the about text for a moment instead, and do
// nothing while a job runs. Jobs run on a thread of their own, so the window keeps answering.
class CZobrelDlg : public CPatternDlg, public CStatusWindow, public CJobQuestions
{
public:
    explicit CZobrelDlg(QWidget* parent = nullptr);

    // Tells, in the status text, what a drop will do with the settings as stored now.
    void ComposeInstructions();

    // The maker's web page, which the maker's name on the window opens.
    static constexpr const char* kMakerAddress = "https://ostrowane.test/";

    // Runs the copy job on a playlist as if it had been dropped; finished is called once it has
    // ended and its last report is shown.
    void ProcessDroppedPlaylist(const std::string& path, std::function<void()> finished = {});
    // Several playlists dropped or chosen together: a set in the output folder.
    void ProcessPlaylists(const std::vector<std::string>& paths);

    // True from a drop until the job's thread has ended (its copies on the disk, its settings stored).
    bool JobRunning() const { return m_job.Running(); }

    // The same, once the window has been painted in its Ready state (a playlist given at start).
    void ProcessPlaylistWhenPainted(const std::string& path);

    // Esc, the close box, Alt+F4: the about text for 1.5 seconds, then the instructions.
    void reject() override;

    int AskMissingFiles(const std::vector<std::string>& missing) override;
    int AskYesNo(const std::string& question) override;

    void Repaint() override;
    void NoteProgress(const CopyProgress& progress) override;
    void NoteCopyFailure(const std::string& song, const std::string& reason) override;
    void NoteMissing(const std::vector<std::string>& songs) override;

protected:
    void UpdateStatus() override;
    void ReadBackStatus() override;
    void EnableInput(bool on) override;
    void ShowAcknowledge() override;

    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void OnAcknowledge();
    void OnOptions();
    void OnOutputDirectory();
    void OnUsePlaylistDirectory();
    void OnOpenPlaylist();
    void OnStop();
    void OnSync();
    void BurnDisc(const std::string& disc);
    void JobEnded();
    void ProcessSet(CSetJob::Request request);
    std::string SetDevice() const;
    static std::string OutputFolder();
    int AskSetSync(const std::string& preview, double fullAfter) override;
    void OnDetails();
    void ShowJobControls(bool running);

    CStaticLink* m_wndLink;
    CStatusText* m_status;
    QPushButton* m_btnAcknowledge;
    QPushButton* m_btnDetails; // beside the acknowledge button after a job with failed songs
    QProgressBar* m_progress;
    QPushButton* m_btnStop;
    QPushButton* m_btnOpen;
    QPushButton* m_btnSync; // beside "Open Playlist..." where the output folder holds a set
    std::chrono::steady_clock::time_point m_copyStart;
    bool m_copyStarted = false;
    std::optional<std::string> m_playlistWhenPainted;
    std::string m_lastPlaylist;                                  // dropped last, for the discs that Options counts
    std::vector<std::pair<std::string, std::string>> m_failures; // of the last job: song, reason
    bool m_acknowledgeWhenEnded = false;                         // the job reported its end while its thread still ran
    CJobThread m_job; // last: a job still running ends before the window's parts go
};
