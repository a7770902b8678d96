#pragma once

#include <string>
#include <vector>

#include "output/LoudnessSurvey.h"
#include "output/PlanExecutor.h"

class CJobWindow;

// What the executor tells of the songs, shown in the job's window: the running number with a
// repaint, the progress, the failures as they come; the names the device refused are gathered for
// the report at the end, and the first failure for its count. Also what a loudness survey tells
// before the copies.
class CJobReporter : public CPlanExecutor::Listener, public LoudnessSurvey::Listener
{
public:
    explicit CJobReporter(CJobWindow& window);

    void SongTurn(const std::string& number) override;
    void Progress(const CopyProgress& progress) override;
    void SongFailed(const std::string& song, const std::string& reason) override;
    void SongRenamed(const std::string& song, const std::string& refused, const std::string& name) override;
    void SongSetQuieter(const std::string& song) override { m_setQuieter.push_back(song); }
    void SongNotMeasured(const std::string& song) override { m_notMeasured.push_back(song); }

    void Measuring(size_t songs) override;
    void Measured(size_t done, size_t songs) override;
    void SurveyDone() override;

    // The songs whose level the job could not set as it set the others', each named; empty
    // where there are none.
    std::string LoudnessText(const FoundSongs& found) const;

    // How many songs could not be copied, with the first and why (the window lists them all);
    // empty where none failed.
    std::string FailuresText(const JobOutcome& outcome) const;

    // The first song that could not be copied, and why; empty before any failed.
    const std::string& FirstFailedSong() const { return m_firstFailedSong; }
    const std::string& FirstFailureReason() const { return m_firstFailureReason; }

    // A line for each copy that took a plainer name than planned.
    std::string RenamedText() const;
    int Renamed() const { return static_cast<int>(m_renamed.size()); }

private:
    CJobWindow& m_window;
    std::vector<std::string> m_renamed;
    std::vector<std::string> m_setQuieter;
    std::vector<std::string> m_notMeasured;
    std::string m_firstFailedSong;
    std::string m_firstFailureReason;
};
