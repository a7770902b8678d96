#include "ImageStep.h"

#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "disc/DiscSize.h"
#include "output/PlanExecutor.h"

using MessageCatalogue::Format;

CImageStep::CImageStep(DiscJobSettings settings, CJobWindow& window, CJobQuestions& questions)
    : CDiscStep(window, questions)
    , m_disc(std::move(settings), *this)
{ }

bool CImageStep::Check(JobPlan& job)
{
    m_destination = CImageDestination(job.copies->songs.size());
    const std::vector<DiscFile> files = CImageDestination::PlannedFiles(job);
    if (const std::optional<size_t> tooLarge = m_disc.TooLarge(files)) {
        const PlannedSong& planned = job.copies->songs[*tooLarge];
        m_window.FailWithText(
            Format(MessageCatalogue::kSongLargerThanDisc, m_window.Shown(job.songs.present[planned.song]),
                DiscSize::Text(job.copies->MostBytes(planned, job.songs)), DiscSize::Text(*m_disc.Capacity())));
        return false;
    }
    // The images, and what is made in the scratch folder until they stand.
    job.room.needed = CDiscJob::Bytes(m_disc.Plan(files));
    for (const PlannedSong& planned : job.copies->songs) {
        if (planned.action == PlannedSong::Action::kConvert) {
            job.room.needed += job.copies->MostBytes(planned, job.songs);
        }
    }
    return true;
}

std::optional<DiscPreview> CImageStep::Preview(const JobPlan& job) const
{
    DiscPreview preview {CImageDestination::PlannedFiles(job), {}, {}};
    CDiscJob::Failure failure;
    preview.discs = m_disc.Split(preview.files, failure);
    if (preview.discs.empty()) {
        preview.discs = m_disc.Plan(preview.files);
    }
    return preview;
}

bool CImageStep::MakeDiscs(const JobPlan& job, const CPlanExecutor& executor)
{
    m_window.ShowProgressMessage(MessageCatalogue::kDone);
    const CDiscJob::Failure failure = m_disc.Make(m_destination.Files(job, executor, !m_disc.Capacity()));
    if (failure.kind != CDiscJob::Failure::Kind::kNone) {
        Fail(failure);
        return false;
    }
    return true;
}
