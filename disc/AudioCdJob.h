#pragma once

#include <string>
#include <vector>

#include "AudioCdDestination.h"
#include "CdText.h"
#include "DiscJob.h"
#include "ScratchFolder.h"

// What an Audio CD job makes: where the folder "Road/" would go, the disc's raw image "Road.bin"
// with its CUE sheet "Road.cue" and its CD-TEXT "Road.cdt" (split over discs: "Road (1 of 2).cue",
// ...), each burned when asked.
struct AudioCdJobSettings
{
    std::string sheet; // the CUE sheet's full path, "…/Road.cue"
    std::string title; // the disc's, as the playlist is named
    bool gaps = true;  // two seconds of silence between tracks
    int minutes = 80;  // what a disc holds
    bool burn = false;
    std::string drive; // where; empty: the first drive found
};

// The Audio CD's part of a job: the scratch folder beside the sheet (the job's folder, where the
// destination decodes the songs and fills the discs' images), which goes however the job ends;
// then each disc's image, sheet and CD-TEXT named, and burned when asked. It reports to a listener
// and shows no messages.
class CAudioCdJob
{
public:
    CAudioCdJob(AudioCdJobSettings settings, CDiscJob::Listener& listener);

    const std::string& Scratch() const { return m_scratch.Path(); }
    const std::string& Sheet() const { return m_settings.sheet; }
    // The scratch folder taken for this job, once what a job killed as it named a disc left beside
    // it (an image or CD-TEXT without its sheet) has gone.
    platform::ClearReport TakeScratch();
    bool NoDriveToBurn() const;

    // What a disc holds for songs, in sectors; whether tracks have gaps between them.
    unsigned long long DiscSectors() const { return AudioCdLayout::SectorsOf(m_settings.minutes); }
    bool Gaps() const { return m_settings.gaps; }

    // The discs that the destination filled, each named with its sheet and CD-TEXT beside it, and
    // burned when asked. songs: the title and performer (UTF-8) of each planned song, in the plan's
    // order.
    CDiscJob::Failure Make(CAudioCdDestination& destination, const std::vector<CdText::Names>& songs);

    // The sheets written, in order.
    const std::vector<std::string>& Sheets() const { return m_sheets; }

private:
    struct Named
    {
        std::string sheet;
        std::string image;
        std::string text;  // the CD-TEXT file's path
        std::string packs; // CD-TEXT
        const AudioCdLayout::Disc* disc = nullptr;
    };

    CDiscJob::Failure Name(
        const CAudioCdDestination& destination, size_t disc, const std::vector<CdText::Names>& songs, Named& named);
    CDiscJob::Failure Burn(const std::vector<Named>& discs);
    int MakeInScratch(const std::string& content, const std::string& name) const;
    int NameTogether(const Named& named) const;
    std::vector<std::string> Standing(const Named& named) const;

    AudioCdJobSettings m_settings;
    CDiscJob::Listener& m_listener;
    CScratchFolder m_scratch;
    std::vector<std::string> m_sheets;
};
