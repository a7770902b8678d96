/*
 * Turns song lengths into disc layouts and renders them as text. The placer takes one song at a
 * time, in order, and remembers only how many samples the last disc holds; each track's position
 * follows from that count, so earlier tracks never move. Split runs the same placer over a list of
 * known lengths. The sheet writer then prints a finished disc's positions as times, passing titles
 * and performers through the CD-TEXT conversion, while the image's name goes in unchanged.
 */
#include "AudioCdLayout.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "platform/PlainLatin.h"

namespace AudioCdLayout {

namespace {

constexpr size_t kMostTextCharacters = 80;

// Rounds up, since a started sector counts whole: 588 samples take 1 sector, 589 take 2, and 0
// take none.
unsigned long long SectorsFor(unsigned long long samples)
{
    return (samples + kSamplesPerSector - 1) / kSamplesPerSector;
}

// The code points of UTF-8 text, or nothing where it is no UTF-8.
std::optional<std::u32string> CodePoints(std::string_view utf8)
{
    std::u32string points;
    for (size_t i = 0; i < utf8.size();) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // The lead byte's high bits give the sequence's length; 0 marks a byte that cannot begin
        // one, such as a stray continuation byte.
        const int length = byte < 0x80 ? 1
            : (byte >> 5) == 0x6       ? 2
            : (byte >> 4) == 0xE       ? 3
            : (byte >> 3) == 0x1E      ? 4
                                       : 0;
        if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
            return std::nullopt;
        }
        // The shift leaves just the lead byte's payload bits: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four. So C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t point = length == 1 ? byte : byte & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
            if ((next & 0xC0) != 0x80) {
                return std::nullopt;
            }
            point = point << 6 | (next & 0x3F);
        }
        points.push_back(point);
        i += static_cast<size_t>(length);
    }
    return points;
}

} // namespace

std::optional<int> DiscMinutes(std::string_view text)
{
    if (text.empty() || text == "cd" || text == "CD") {
        return 80;
    }
    if (text.ends_with("min")) {
        text.remove_suffix(3);
    }
    // Two digits at most keep std::stoi from throwing and the result under 100; a bare "min" is
    // empty by now and is refused here.
    if (text.empty() || text.size() > 2
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int minutes = std::stoi(std::string(text));
    return minutes >= 1 ? std::optional<int>(minutes) : std::nullopt;
}

Placer::Placer(bool gaps, unsigned long long discSectors)
    : m_gaps(gaps)
    , m_discSectors(discSectors)
{ }

// The song's track after used samples of a disc, and where the disc's samples then end.
std::pair<Track, unsigned long long> Placer::After(
    unsigned long long used, bool first, unsigned long long samples) const
{
    Track track;
    track.samples = samples;
    track.gap = used / kSamplesPerSector;
    track.start = track.gap + (m_gaps && !first ? kGapSectors : 0);
    // With gaps every song begins on a sector of its own; without, where the one before ended.
    track.at = m_gaps ? track.start * kSamplesPerSector : used;
    // With gaps the end is a whole number of sectors, so the next track's gap division is exact.
    // After 588,000 samples the next gap starts at sector 1000 and its song at 1150. Without gaps,
    // 1,000 used samples put the next track at sector 1, though its first sample is number 1,000.
    return {track, m_gaps ? track.at + SectorsFor(samples) * kSamplesPerSector : used + samples};
}

bool Placer::Place(unsigned long long samples)
{
    const bool fresh = m_discs.empty();
    auto [track, end] = After(m_used, fresh || m_discs.back().tracks.empty(), samples);
    const bool next = fresh || m_discs.back().tracks.size() >= kMostTracks || SectorsFor(end) > m_discSectors;
    if (next) {
        // Laid out again from zero, because the first track of a disc has no gap. A refusal
        // returns before any member changes, so a later, shorter song can still go on the current
        // disc.
        std::tie(track, end) = After(0, true, samples);
        if (SectorsFor(end) > m_discSectors) {
            return false;
        }
        Disc disc;
        // Counts placed songs only: a refused song takes no number, which is why CAudioCdJob::Name
        // finds names through the destination's Tracks().
        disc.first = m_songs;
        m_discs.push_back(std::move(disc));
    }
    Disc& disc = m_discs.back();
    disc.tracks.push_back(track);
    disc.sectors = SectorsFor(end);
    m_used = end;
    ++m_songs;
    return true;
}

std::optional<std::vector<Disc>> Split(
    const std::vector<unsigned long long>& samples, bool gaps, unsigned long long discSectors, size_t& tooLong)
{
    Placer placer(gaps, discSectors);
    for (size_t song = 0; song < samples.size(); ++song) {
        if (!placer.Place(samples[song])) {
            tooLong = song;
            return std::nullopt;
        }
    }
    return placer.Discs();
}

std::string TitleFromFileName(std::string_view path)
{
    std::string_view name = path.substr(path.rfind('/') + 1);
    // A dot at the very start is not taken for an ending, so ".flac" stays whole.
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
    }
    const auto digits = [](std::string_view text) {
        return std::find_if(text.begin(), text.end(), [](char c) { return c < '0' || c > '9'; }) - text.begin();
    };
    std::string_view title = name;
    if (const auto number = digits(title); number > 0) {
        title.remove_prefix(static_cast<size_t>(number));
        // A disc and track pair: "1-02".
        if (title.size() > 1 && title[0] == '-' && digits(title.substr(1)) > 0) {
            title.remove_prefix(1 + static_cast<size_t>(digits(title.substr(1))));
        }
        // For "1-02_Solar Wind" the number and its pair are gone by now, and this drops the "_".
        const size_t text = title.find_first_not_of(" -_.");
        title = text == std::string_view::npos ? std::string_view() : title.substr(text);
    }
    // A name of nothing but a number, such as "1999", would leave no title, so it is kept as it
    // is.
    return std::string(title.empty() ? name : title);
}

unsigned long long SamplesOf(double seconds)
{
    return seconds > 0 ? static_cast<unsigned long long>(seconds * 44100 + 0.5) : 0;
}

std::string Msf(unsigned long long sectors)
{
    char text[32];
    // Minutes are not wrapped into hours. 14,590 sectors give 3 minutes, 194 % 60 = 14 seconds and
    // 40 sectors: "03:14:40".
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", sectors / (60 * kSectorsPerSecond),
        sectors / kSectorsPerSecond % 60, sectors % kSectorsPerSecond);
    return text;
}

std::string CdText(std::string_view utf8)
{
    const std::optional<std::u32string> points = CodePoints(utf8);
    std::string text;
    // Code points up to 0xFF equal their Latin-1 bytes. A single one beyond that, or broken UTF-8,
    // sends the whole text through PlainLatin instead.
    if (points && std::all_of(points->begin(), points->end(), [](char32_t c) { return c <= 0xFF; })) {
        for (const char32_t c : *points) {
            text += static_cast<char>(c);
        }
    } else {
        text = platform::PlainLatin(utf8);
    }
    std::string kept;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes go, line breaks among them, which would split a quoted field of the sheet;
        // what is dropped does not count towards the limit.
        if (byte >= 0x20 && byte != 0x7F && !(byte >= 0x80 && byte < 0xA0) && kept.size() < kMostTextCharacters) {
            kept += c == '"' ? '\'' : c;
        }
    }
    return kept;
}

std::string CueSheet(const Disc& disc, const std::string& image, const std::string& title, const std::string& performer,
    const std::vector<std::string>& titles, const std::vector<std::string>& performers)
{
    // The image's name as it stands on the disk, byte for byte: readers find the file by it.
    std::string sheet
        = "TITLE \"" + CdText(title) + "\"\nPERFORMER \"" + CdText(performer) + "\"\nFILE \"" + image + "\" BINARY\n";
    for (size_t i = 0; i < disc.tracks.size(); ++i) {
        const Track& track = disc.tracks[i];
        char number[24];
        std::snprintf(number, sizeof number, "%02zu", i + 1);
        sheet += std::string("  TRACK ") + number + " AUDIO\n";
        sheet += "    TITLE \"" + CdText(titles[i]) + "\"\n";
        sheet += "    PERFORMER \"" + CdText(performers[i]) + "\"\n";
        // Equal positions mean no gap, as for a disc's first track, and then INDEX 01 stands
        // alone.
        if (track.gap != track.start) {
            sheet += "    INDEX 00 " + Msf(track.gap) + "\n";
        }
        sheet += "    INDEX 01 " + Msf(track.start) + "\n";
    }
    return sheet;
}

} // namespace AudioCdLayout
