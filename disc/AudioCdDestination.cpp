/*
 * Decodes songs on worker threads into temporary sample files and joins them, one turn at a time,
 * into raw disc images. The first turn starts the workers; each turn then takes its song's result,
 * lets the placer choose disc and position, and appends the samples to the one image that is open.
 * Disc boundaries are found by watching the placer's disc count grow, at which point the previous
 * image is padded, flushed and closed. Finish ends the last image, so it belongs after the final
 * turn.
 */
#include "AudioCdDestination.h"

#include "media/SongConverter.h"
#include "output/LoudnessPlan.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"

namespace {

constexpr unsigned long long kBytesPerSample = 4; // two channels of 16 bits

} // namespace

CAudioCdDestination::CAudioCdDestination(
    const media::SongConverter& converter, Settings settings, std::vector<std::string> songs, unsigned workers)
    : m_converter(converter)
    , m_settings(std::move(settings))
    , m_songs(std::move(songs))
    , m_workers(std::max(1U, workers))
    , m_placer(m_settings.gaps, m_settings.discSectors)
{ }

CAudioCdDestination::~CAudioCdDestination() = default;

std::string CAudioCdDestination::ImageOf(size_t disc) const
{
    return m_settings.folder + "disc-" + std::to_string(disc + 1) + ".bin";
}

int CAudioCdDestination::TakeAsItIs(
    size_t index, const std::string&, const std::string&, platform::FileCopier&, std::string& reason)
{
    if (!m_decoding) {
        // Each worker holds at most two songs' samples waiting for their turns.
        m_decoding = std::make_unique<COrderedWork<Decoded>>(
            m_songs.size(), 2 * m_workers, m_workers,
            [this](size_t song, const std::function<bool()>& stop) { return Decode(song, stop); },
            [](Decoded& decoded) {
                if (!decoded.samplesFile.empty()) {
                    platform::RemoveFile(decoded.samplesFile);
                }
            });
    }
    const Decoded decoded = m_decoding->Take(index);
    // An earlier image error outranks this song's own result, so nothing more is appended once an
    // image has failed.
    int error = m_imageError != 0 ? m_imageError : decoded.error;
    if (error == 0) {
        error = Add(decoded);
    }
    if (error == 0) {
        // Recorded only after a successful add, so the list stays in step with the tracks on the
        // discs: if song 1 of 0, 1, 2 fails to decode, it holds 0, 2.
        m_tracks.push_back(index);
        if (decoded.lowered) {
            m_setQuieter.push_back(m_songs[index]);
        }
        if (decoded.unmeasured) {
            m_notMeasured.push_back(m_songs[index]);
        }
    }
    // The temporary goes whether or not the song was added; the path is empty when decoding
    // failed.
    if (!decoded.samplesFile.empty()) {
        platform::RemoveFile(decoded.samplesFile);
    }
    reason = decoded.error != 0 ? decoded.reason : std::string();
    return error;
}

// The song's samples, decoded into a temporary of the job's folder.
CAudioCdDestination::Decoded CAudioCdDestination::Decode(size_t index, const std::function<bool()>& stop) const
{
    Decoded decoded;
    // Numbered by song, so that workers decoding at the same time never share a file.
    const std::string path = m_settings.folder + "track-" + std::to_string(index + 1) + ".pcm";
    platform::GrowingFile file;
    decoded.error = file.Create(path);
    media::SongLevel level;
    if (m_settings.evenLoudness) {
        level.decide = [&decoded](const media::Loudness& measured, media::SongLevel& decided) {
            const SongLoudness even = LoudnessPlan::Even(measured, false);
            decoded.unmeasured = !even.measured;
            decoded.lowered = even.lowered;
            decided.gainDb = even.level.gainDb;
            decided.peakDb = even.level.peakDb;
            return LoudnessPlan::NearTheCeiling(even, measured);
        };
    }
    if (decoded.error == 0) {
        decoded.error = m_converter.DecodeForCd(
            m_songs[index], level,
            [&](const char* bytes, size_t size) { return file.Append(std::string_view(bytes, size)); },
            [&] { return stop() || platform::Interruption::Requested(); }, decoded.samples, decoded.reason);
    }
    if (decoded.error == 0) {
        decoded.error = file.Close();
    }
    if (decoded.error == 0) {
        // The path is set only after a successful close, so a non-empty path means a complete
        // file.
        decoded.samplesFile = path;
    } else if (decoded.error == platform::kConversionFailed) {
        decoded.error = platform::kNotDecoded;
    }
    return decoded;
}

// The song at the end of its disc, or of the next where it does not fit; a failure to write an
// image leaves its disc's layout wrong, and so ends every later song.
int CAudioCdDestination::Add(const Decoded& decoded)
{
    // Counted before placing, since a higher count afterwards is the only sign that the song
    // opened a new disc.
    const size_t discs = Discs().size();
    if (!m_placer.Place(decoded.samples)) {
        // This leaves the image error unset, so later songs can still be added.
        return platform::kLongerThanDisc;
    }
    int error = 0;
    if (Discs().size() != discs) {
        error = discs > 0 ? EndImage(Discs()[discs - 1]) : 0;
        error = error != 0 ? error : m_image.Create(ImageOf(Discs().size() - 1));
    }
    const AudioCdLayout::Track& track = Discs().back().tracks.back();
    // Silence up to the track's start, which counts in samples: a start of 1000 with 3000 bytes
    // written gives 4000 - 3000 = 1000 zero bytes.
    error = error != 0 ? error : m_image.AppendZeros(track.at * kBytesPerSample - m_image.Size());
    error = error != 0 ? error : m_image.AppendFile(decoded.samplesFile);
    m_imageError = error;
    return error;
}

// The image of the disc filled to its last sector, on the device and closed.
int CAudioCdDestination::EndImage(const AudioCdLayout::Disc& disc)
{
    int error = m_image.AppendZeros(disc.Bytes() - m_image.Size());
    error = error != 0 ? error : m_image.Flush();
    return error != 0 ? error : m_image.Close();
}

int CAudioCdDestination::Finish()
{
    // With no disc begun there is no image to end, and the result is 0.
    if (m_imageError != 0 || Discs().empty()) {
        return m_imageError;
    }
    m_imageError = EndImage(Discs().back());
    return m_imageError;
}
