#include "AudioCdStep.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "JobKind.h"
#include "JobReporter.h"
#include "JobSettings.h"
#include "JobWindow.h"
#include "MessageCatalogue.h"
#include "disc/DiscBurner.h"
#include "disc/DiscSize.h"

using MessageCatalogue::Format;

namespace {

// A length as players show it: "81:02".
std::string Length(unsigned long long samples)
{
    const unsigned long long seconds = samples / 44100;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", seconds / 60, seconds % 60);
    return text;
}

} // namespace

std::unique_ptr<CJobStep> CAudioCdStep::Open(const CJobSettings& settings, const CJobKind& kind,
    const std::string& target, const std::string& playlistName, CJobWindow& window, CJobQuestions& questions)
{
    const std::optional<int> minutes = AudioCdLayout::DiscMinutes(kind.disc);
    if (!minutes) {
        window.FailWithText(Format(MessageCatalogue::kCdMinutesUnknown, window.Shown(kind.disc)));
        return nullptr;
    }
    AudioCdJobSettings cd;
    cd.sheet = target.substr(0, target.size() - 1) + ".cue";
    cd.title = playlistName;
    cd.gaps = settings.m_nGap != 0;
    cd.minutes = *minutes;
    cd.burn = kind.burns;
    cd.drive = settings.m_strBurnDrive;
    const std::string drive = kind.burns ? cd.drive : std::string();
    auto step = std::make_unique<CAudioCdStep>(std::move(cd), window, questions);
    step->m_burnDrive = drive;
    step->m_evenLoudness = kind.loudness == LoudnessMode::kEven;
    return step;
}

CAudioCdStep::CAudioCdStep(AudioCdJobSettings settings, CJobWindow& window, CJobQuestions& questions)
    : CDiscStep(window, questions)
    , m_cd(std::move(settings), *this)
{ }

bool CAudioCdStep::Prepare()
{
    if (CDiscBurner::IsFile(m_burnDrive)) {
        m_window.FailWithText(Format(MessageCatalogue::kAudioCdNeedsAWriter, m_window.Shown(m_burnDrive)));
        return false;
    }
    return CDiscStep::Prepare();
}

int CAudioCdStep::WorkMessage() const
{
    return MessageCatalogue::kDecodingForCd;
}

// Each planned song's length, as its file tells it.
std::vector<unsigned long long> CAudioCdStep::PlannedSamples(const JobPlan& job) const
{
    std::vector<unsigned long long> samples;
    for (const PlannedSong& planned : job.copies->songs) {
        samples.push_back(
            job.songs.facts.empty() ? 0 : AudioCdLayout::SamplesOf(job.songs.facts[planned.song].seconds));
    }
    return samples;
}

bool CAudioCdStep::Check(JobPlan& job)
{
    const std::vector<unsigned long long> samples = PlannedSamples(job);
    size_t tooLong = 0;
    const std::optional<std::vector<AudioCdLayout::Disc>> discs
        = AudioCdLayout::Split(samples, m_cd.Gaps(), m_cd.DiscSectors(), tooLong);
    if (!discs) {
        const PlannedSong& planned = job.copies->songs[tooLong];
        m_window.FailWithText(
            Format(MessageCatalogue::kSongLongerThanCd, m_window.Shown(job.songs.present[planned.song]),
                Length(samples[tooLong]), Length(m_cd.DiscSectors() * AudioCdLayout::kSamplesPerSector)));
        return false;
    }
    const unsigned workers = std::max(1U, std::thread::hardware_concurrency());
    // The discs' images, and the songs decoded ahead of their turns (at most two a worker).
    job.room.needed = 0;
    for (const AudioCdLayout::Disc& disc : *discs) {
        job.room.needed += disc.Bytes();
    }
    std::vector<unsigned long long> longest = samples;
    std::sort(longest.rbegin(), longest.rend());
    for (size_t i = 0; i < longest.size() && i < 2 * workers; ++i) {
        job.room.needed += longest[i] * 4;
    }
    std::vector<std::string> songs;
    for (const PlannedSong& planned : job.copies->songs) {
        songs.push_back(job.songs.present[planned.song]);
    }
    if (job.converter != nullptr) {
        m_destination = std::make_unique<CAudioCdDestination>(*job.converter,
            CAudioCdDestination::Settings {Workplace(), m_cd.Gaps(), m_cd.DiscSectors(), m_evenLoudness},
            std::move(songs), workers);
    }
    return true;
}

std::optional<DiscPreview> CAudioCdStep::Preview(const JobPlan& job) const
{
    size_t tooLong = 0;
    DiscPreview preview;
    preview.audio = AudioCdLayout::Split(PlannedSamples(job), m_cd.Gaps(), m_cd.DiscSectors(), tooLong)
                        .value_or(std::vector<AudioCdLayout::Disc> {});
    return preview;
}

std::string CAudioCdStep::OutcomeText(const JobOutcome& outcome, bool) const
{
    return Format(MessageCatalogue::kTracksWritten, outcome.copied, Place());
}

bool CAudioCdStep::Make(const JobPlan& job, const CPlanExecutor& executor, CJobReporter& reporter, JobOutcome& outcome)
{
    // The songs whose level could not be set as the others' are named with the job's report.
    if (m_destination) {
        for (const std::string& song : m_destination->SetQuieter()) {
            reporter.SongSetQuieter(song);
        }
        for (const std::string& song : m_destination->NotMeasured()) {
            reporter.SongNotMeasured(song);
        }
    }
    return CDiscStep::Make(job, executor, reporter, outcome);
}

bool CAudioCdStep::MakeDiscs(const JobPlan& job, const CPlanExecutor&)
{
    m_window.ShowProgressMessage(MessageCatalogue::kDone);
    // Each song's name on the disc: its tags', else its file's.
    std::vector<CdText::Names> names;
    for (const PlannedSong& planned : job.copies->songs) {
        const FoundSongs::Facts& facts = job.songs.facts[planned.song];
        names.push_back(
            {facts.title.empty() ? AudioCdLayout::TitleFromFileName(job.songs.present[planned.song]) : facts.title,
                facts.artist});
    }
    const CDiscJob::Failure failure = m_cd.Make(*m_destination, names);
    if (failure.kind != CDiscJob::Failure::Kind::kNone) {
        Fail(failure);
        return false;
    }
    return true;
}
