#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Where songs go on Audio CDs (CD-DA): each song a track of 44.1 kHz 16-bit stereo samples in one
// raw image (2,352 bytes, 588 samples, a sector; 75 sectors a second), in playlist order, with two
// seconds of silence before each track after the first (its INDEX 00), or none: then the songs'
// samples follow each other in the image, and each track begins on the sector where its first
// sample lies. A disc holds at most 99 tracks and its minutes less three seconds.
namespace AudioCdLayout {

constexpr unsigned long long kSectorBytes = 2352;
constexpr unsigned long long kSamplesPerSector = 588;
constexpr unsigned long long kSectorsPerSecond = 75;
constexpr unsigned long long kGapSectors = 2 * kSectorsPerSecond;
constexpr size_t kMostTracks = 99;

// The minutes of a disc as the user names them: "74" (or "74min"), "cd" or nothing for 80; none
// when the text names no disc of 1 to 99 minutes.
std::optional<int> DiscMinutes(std::string_view text);

// The sectors a disc of so many minutes holds for the songs (80: 359,775, 79 minutes 57 seconds).
constexpr unsigned long long SectorsOf(int minutes)
{
    return (static_cast<unsigned long long>(minutes) * 60 - 3) * kSectorsPerSecond;
}

// One track on a disc: where its gap (INDEX 00) and its song (INDEX 01) begin, in sectors of the
// disc's image; the gap is empty for the first track and without gaps.
struct Track
{
    unsigned long long gap = 0;
    unsigned long long start = 0;
    unsigned long long samples = 0; // the song's, at 44.1 kHz
    unsigned long long at = 0;      // the sample of the image where the song's first lies
};

struct Disc
{
    size_t first = 0; // the playlist's songs [first, first + tracks.size())
    std::vector<Track> tracks;
    unsigned long long sectors = 0; // of the image, its last sector padded with silence
    unsigned long long Bytes() const { return sectors * kSectorBytes; }
};

// Songs placed on discs one after another, in playlist order, each disc as full as it can be.
class Placer
{
public:
    Placer(bool gaps, unsigned long long discSectors);

    // Places a song of so many samples (at 44.1 kHz) at the end of the disc, or on the next disc
    // where it does not fit. False, and nothing placed, when it does not fit on a disc of its own.
    bool Place(unsigned long long samples);

    // The discs so far; the last, of the song placed last, is the one still filled.
    const std::vector<Disc>& Discs() const { return m_discs; }

private:
    std::pair<Track, unsigned long long> After(unsigned long long used, bool first, unsigned long long samples) const;

    bool m_gaps;
    unsigned long long m_discSectors;
    std::vector<Disc> m_discs;
    size_t m_songs = 0;
    unsigned long long m_used = 0; // samples of the last disc so far (sector padded where there are gaps)
};

// The songs' lengths (samples at 44.1 kHz) over discs of discSectors, in playlist order, each disc
// as full as it can be. Nothing, with the index of the first song longer than a disc in tooLong,
// when a song does not fit on a disc of its own.
std::optional<std::vector<Disc>> Split(
    const std::vector<unsigned long long>& samples, bool gaps, unsigned long long discSectors, size_t& tooLong);

// A song's title from its file's name, where its tags give none: the name without its folder, its
// ending and a leading running number ("03 - Solar Wind.flac", "1-02_Solar Wind.mp3": "Solar Wind").
std::string TitleFromFileName(std::string_view path);

// The samples at 44.1 kHz of a song of so many seconds.
unsigned long long SamplesOf(double seconds);

// A time on the disc as CUE sheets write it: minutes, seconds and sectors ("03:14:40").
std::string Msf(unsigned long long sectors);

// A text as CD-TEXT holds it: Latin-1 (other scripts in plain letters), no double quotes (CUE
// sheets cannot hold them), at most 80 characters.
std::string CdText(std::string_view utf8);

// The CUE sheet of a disc whose image is named image (a name without double quotes): the disc's
// title and performer, and each track's, from titles and performers (UTF-8, one a track of the
// disc, in order).
std::string CueSheet(const Disc& disc, const std::string& image, const std::string& title, const std::string& performer,
    const std::vector<std::string>& titles, const std::vector<std::string>& performers);

} // namespace AudioCdLayout
