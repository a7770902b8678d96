#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "app/JobQuestions.h"
#include "app/JobWindow.h"
#include "app/SetJob.h"
#include "app/ZobrelApp.h"

class QEventLoop;
class QObject;

// Runs copy jobs on a thread of their own, so that the window stays painted and answering while a
// job copies, flushes or clears. Every report of the job is carried over to the window's thread in
// the order the job made it, without waiting; each of the job's questions is asked there and the
// job waits for the answer. Neither the job nor the window knows about the thread.
class CJobThread : public CJobWindow, public CJobQuestions
{
public:
    // window and questions live in the thread of context, which receives the calls.
    CJobThread(CJobWindow& window, CJobQuestions& questions, QObject* context);
    // A job still running is asked to stop, and waited for.
    ~CJobThread() override;
    CJobThread(const CJobThread&) = delete;
    CJobThread& operator=(const CJobThread&) = delete;

    // Starts the job on a playlist; finished is called in the window's thread once it has ended
    // (its thread gone, its copies on the disk). False, and nothing started, while a job runs.
    bool Start(const std::string& playlistPath, std::function<void()> finished);
    // The same for a sync of a set of playlists on one device (CSetJob).
    bool StartSet(CSetJob::Request request, std::function<void()> finished);
    // The same for a disc made earlier, burned as it is onto the drive (DiscBurning).
    bool StartBurn(std::string disc, std::string drive, std::function<void()> finished);

    bool Running() const { return m_thread.joinable(); }

    void ShowMessage(int n) override;
    void AppendMessage(int n) override;
    void AppendText(const std::string& s) override;
    void MarkProgressBase() override;
    void ShowProgress(const std::string& s) override;
    void ShowProgressMessage(int n) override;
    void FailWithMessage(int n) override;
    void FailWithText(const std::string& s) override;
    void FinishJob() override;
    void Repaint() override;
    void NoteCopyFailure(const std::string& song, const std::string& reason) override;
    void NoteLeftOut(const std::vector<std::string>& songs) override;
    void NoteMissing(const std::vector<std::string>& songs) override;
    // Carried over at most every tenth of a second, but always when a song has had its turn.
    void NoteProgress(const CopyProgress& progress) override;

    int AskMissingFiles(const std::vector<std::string>& missing) override;
    int AskYesNo(const std::string& question) override;
    int AskSetSync(const std::string& preview, double fullAfter) override;

private:
    // Runs the work on the job's thread; finished as for Start.
    bool Run(std::function<void()> work, std::function<void()> finished);
    // Runs the call in the window's thread, after the calls posted before it.
    void Post(std::function<void(CJobWindow&)> call);
    // Runs the question in the window's thread and waits for its answer.
    int Ask(std::function<int(CJobQuestions&)> question);

    CJobWindow& m_window;
    CJobQuestions& m_questions;
    std::chrono::steady_clock::time_point m_lastProgress;
    int m_lastSongsDone = -1;
    QObject* m_context;
    CZobrelApp m_app;
    std::thread m_thread;
    std::atomic<bool> m_closing = false;   // the window goes: no more reports, questions answered "stop"
    QEventLoop* m_waitingForEnd = nullptr; // the window's wait for the job to end, when it waits
};
