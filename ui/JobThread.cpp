#include "JobThread.h"

#include <future>

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>

#include "app/DiscBurning.h"
#include "app/MessageCatalogue.h"
#include "platform/Interruption.h"

CJobThread::CJobThread(CJobWindow& window, CJobQuestions& questions, QObject* context)
    : m_window(window)
    , m_questions(questions)
    , m_context(context)
    , m_app(*this, *this)
{ }

// The job's questions are answered in this thread's event loop, so it keeps turning, asleep
// between events, until the job has seen the request to stop and ended.
CJobThread::~CJobThread()
{
    if (!m_thread.joinable()) {
        return;
    }
    m_closing = true;
    platform::Interruption::Request();
    QEventLoop loop;
    m_waitingForEnd = &loop;
    loop.exec();
}

bool CJobThread::Start(const std::string& playlistPath, std::function<void()> finished)
{
    return Run([this, playlistPath] { m_app.ProcessPlaylist(playlistPath); }, std::move(finished));
}

bool CJobThread::StartSet(CSetJob::Request request, std::function<void()> finished)
{
    return Run(
        [this, request = std::move(request)] {
            CSetJob set(request);
            std::string why;
            if (set.Open(why) != CSetJob::Opened::kOpened) {
                FailWithText(why);
                return;
            }
            set.Sync(*this, *this, m_app);
        },
        std::move(finished));
}

bool CJobThread::StartBurn(std::string disc, std::string drive, std::function<void()> finished)
{
    return Run(
        [this, disc = std::move(disc), drive = std::move(drive)] {
            if (DiscBurning::Burn(disc, drive, *this)) {
                AppendMessage(MessageCatalogue::kFinished);
                FinishJob();
            }
        },
        std::move(finished));
}

bool CJobThread::Run(std::function<void()> work, std::function<void()> finished)
{
    if (m_thread.joinable()) {
        return false;
    }
    platform::Interruption::Clear();
    m_thread = std::thread([this, work = std::move(work), finished = std::move(finished)] {
        work();
        // Joined in the window's thread, after every report of the job has been shown.
        QMetaObject::invokeMethod(
            m_context,
            [this, finished] {
                m_thread.join();
                if (m_waitingForEnd != nullptr) {
                    m_waitingForEnd->quit();
                } else if (!m_closing) {
                    finished();
                }
            },
            Qt::QueuedConnection);
    });
    return true;
}

void CJobThread::Post(std::function<void(CJobWindow&)> call)
{
    QMetaObject::invokeMethod(
        m_context,
        [this, call = std::move(call)] {
            if (!m_closing) {
                call(m_window);
            }
        },
        Qt::QueuedConnection);
}

int CJobThread::Ask(std::function<int(CJobQuestions&)> question)
{
    auto answer = std::make_shared<std::promise<int>>();
    std::future<int> answered = answer->get_future();
    QMetaObject::invokeMethod(
        m_context,
        [this, answer, question = std::move(question)] {
            answer->set_value(m_closing ? DialogResult::kCancel : question(m_questions));
        },
        Qt::QueuedConnection);
    return answered.get();
}

void CJobThread::ShowMessage(int n)
{
    Post([n](CJobWindow& window) { window.ShowMessage(n); });
}

void CJobThread::AppendMessage(int n)
{
    Post([n](CJobWindow& window) { window.AppendMessage(n); });
}

void CJobThread::AppendText(const std::string& s)
{
    Post([s](CJobWindow& window) { window.AppendText(s); });
}

void CJobThread::MarkProgressBase()
{
    Post([](CJobWindow& window) { window.MarkProgressBase(); });
}

void CJobThread::ShowProgress(const std::string& s)
{
    Post([s](CJobWindow& window) { window.ShowProgress(s); });
}

void CJobThread::ShowProgressMessage(int n)
{
    Post([n](CJobWindow& window) { window.ShowProgressMessage(n); });
}

void CJobThread::FailWithMessage(int n)
{
    Post([n](CJobWindow& window) { window.FailWithMessage(n); });
}

void CJobThread::FailWithText(const std::string& s)
{
    Post([s](CJobWindow& window) { window.FailWithText(s); });
}

void CJobThread::FinishJob()
{
    Post([](CJobWindow& window) { window.FinishJob(); });
}

void CJobThread::NoteProgress(const CopyProgress& progress)
{
    const auto now = std::chrono::steady_clock::now();
    const bool last = progress.songsDone >= progress.songsTotal && progress.bytesOnDisk >= progress.bytesTotal;
    const bool nextSong = progress.songsDone != m_lastSongsDone;
    if (!last && !nextSong && now - m_lastProgress < std::chrono::milliseconds(100)) {
        return;
    }
    m_lastProgress = now;
    m_lastSongsDone = progress.songsDone;
    Post([progress](CJobWindow& window) { window.NoteProgress(progress); });
}

void CJobThread::Repaint()
{
    Post([](CJobWindow& window) { window.Repaint(); });
}

void CJobThread::NoteLeftOut(const std::vector<std::string>& songs)
{
    Post([songs](CJobWindow& window) { window.NoteLeftOut(songs); });
}

void CJobThread::NoteMissing(const std::vector<std::string>& songs)
{
    Post([songs](CJobWindow& window) { window.NoteMissing(songs); });
}

void CJobThread::NoteCopyFailure(const std::string& song, const std::string& reason)
{
    Post([song, reason](CJobWindow& window) { window.NoteCopyFailure(song, reason); });
}

int CJobThread::AskMissingFiles(const std::vector<std::string>& missing)
{
    return Ask([&missing](CJobQuestions& questions) { return questions.AskMissingFiles(missing); });
}

int CJobThread::AskYesNo(const std::string& question)
{
    return Ask([&question](CJobQuestions& questions) { return questions.AskYesNo(question); });
}

int CJobThread::AskSetSync(const std::string& preview, double fullAfter)
{
    return Ask([&preview, fullAfter](CJobQuestions& questions) { return questions.AskSetSync(preview, fullAfter); });
}
