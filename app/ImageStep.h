#pragma once

#include <string>
#include <vector>

#include "DiscStep.h"
#include "disc/DiscJob.h"
#include "disc/ImageDestination.h"

// A data disc's part of a job: the songs in disc images (.iso), split over discs of one size
// where asked, each burned when asked.
class CImageStep : public CDiscStep
{
public:
    CImageStep(DiscJobSettings settings, CJobWindow& window, CJobQuestions& questions);

    const std::string& Workplace() const override { return m_disc.Scratch(); }
    const std::string& Image() const override { return m_disc.Image(); }

    // What the room check asks for: the images and the songs made in the scratch folder, not a
    // folder of every copy. A split takes no playlist for players.
    bool Check(JobPlan& job) override;
    CSongDestination& Destination() override { return m_destination; }

    // Each disc of songs taken as they are confirmed by the image library, as the job confirms it.
    std::optional<DiscPreview> Preview(const JobPlan& job) const override;

private:
    bool MakeDiscs(const JobPlan& job, const CPlanExecutor& executor) override;
    bool NoDriveToBurn() const override { return m_disc.NoDriveToBurn(); }
    platform::ClearReport TakeScratch() override { return m_disc.TakeScratch(); }
    const std::vector<std::string>& Written() const override { return m_disc.Images(); }

    CDiscJob m_disc;
    CImageDestination m_destination {0};
};
