#pragma once

#include <memory>
#include <string>
#include <vector>

#include "AudioCdLayout.h"
#include "output/OrderedWork.h"
#include "output/SongDestination.h"
#include "platform/GrowingFile.h"

namespace media {
class SongConverter;
}

// Audio CDs as the job's destination: every song decoded as a CD holds it, on every core and
// ahead of the job, each into a temporary in the job's folder; in its turn the song's samples are
// added to the raw image of the disc it goes on (a gap of silence before it where there are gaps),
// so that the discs' layout follows from the songs' exact lengths. The images stand in the job's
// folder ("disc-1.bin", ...) until the job names them.
class CAudioCdDestination : public CSongDestination
{
public:
    struct Settings
    {
        std::string folder; // the job's folder, with a separator at its end
        bool gaps = true;
        unsigned long long discSectors = AudioCdLayout::SectorsOf(80);
        // Every track brought to the reference loudness by its gain on the decoded samples, its
        // true peak kept below the ceiling (the gain lowered where it must be).
        bool evenLoudness = false;
    };

    // songs: each planned song's file, in the plan's order. Decoding starts with the first turn.
    CAudioCdDestination(
        const media::SongConverter& converter, Settings settings, std::vector<std::string> songs, unsigned workers);
    ~CAudioCdDestination() override;
    CAudioCdDestination(const CAudioCdDestination&) = delete;
    CAudioCdDestination& operator=(const CAudioCdDestination&) = delete;

    // The song's samples added to its disc. Its errors: kNotDecoded (reason: the decoder's),
    // kLongerThanDisc, or the error of writing the image (which every later song then meets).
    int TakeAsItIs(size_t index, const std::string& song, const std::string& destination, platform::FileCopier& copier,
        std::string& reason) override;
    bool MakesCopies() const override { return false; }

    // The last disc's image ended and every image on the device: 0 or the error number.
    int Finish();

    // The discs, each of the songs whose turns added them, and the file of each disc's image.
    const std::vector<AudioCdLayout::Disc>& Discs() const { return m_placer.Discs(); }
    std::string ImageOf(size_t disc) const;
    // For each track of the discs in order, the place of its song in the plan.
    const std::vector<size_t>& Tracks() const { return m_tracks; }

    // With even loudness, the songs (their files) set quieter than the reference for their peaks,
    // and those whose loudness could not be measured (too short, silent), which keep their level.
    const std::vector<std::string>& SetQuieter() const { return m_setQuieter; }
    const std::vector<std::string>& NotMeasured() const { return m_notMeasured; }

private:
    struct Decoded
    {
        int error = 0;
        std::string reason;
        std::string samplesFile; // the song's samples, 44.1 kHz 16-bit little-endian stereo
        unsigned long long samples = 0;
        bool lowered = false;    // evened out, but set quieter than the reference for its peak
        bool unmeasured = false; // its loudness could not be measured: its level as it is
    };

    Decoded Decode(size_t index, const std::function<bool()>& stop) const;
    int Add(const Decoded& decoded);
    int EndImage(const AudioCdLayout::Disc& disc);

    const media::SongConverter& m_converter;
    const Settings m_settings;
    const std::vector<std::string> m_songs;
    const unsigned m_workers;
    AudioCdLayout::Placer m_placer;
    platform::GrowingFile m_image; // of the last disc
    std::vector<size_t> m_tracks;
    std::vector<std::string> m_setQuieter;
    std::vector<std::string> m_notMeasured;
    int m_imageError = 0;                              // what writing an image met: the discs' layout no longer holds
    std::unique_ptr<COrderedWork<Decoded>> m_decoding; // last: it ends before what its workers use
};
