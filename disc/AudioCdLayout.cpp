#include "AudioCdLayout.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "platform/PlainLatin.h"

namespace AudioCdLayout {

namespace {

constexpr size_t kMostTextCharacters = 80;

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
        const int length = byte < 0x80 ? 1
            : (byte >> 5) == 0x6       ? 2
            : (byte >> 4) == 0xE       ? 3
            : (byte >> 3) == 0x1E      ? 4
                                       : 0;
        if (length == 0 || i + static_cast<size_t>(length) > utf8.size()) {
            return std::nullopt;
        }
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

std::optional<std::vector<Disc>> Split(
    const std::vector<unsigned long long>& samples, bool gaps, unsigned long long discSectors, size_t& tooLong)
{
    std::vector<Disc> discs;
    Disc disc;
    unsigned long long used = 0; // samples of the disc so far (sector padded where there are gaps)
    for (size_t song = 0; song < samples.size(); ++song) {
        const auto place = [&](const Disc& on, unsigned long long at) {
            Track track;
            track.samples = samples[song];
            const bool gap = gaps && !on.tracks.empty();
            track.gap = at / kSamplesPerSector;
            track.start = track.gap + (gap ? kGapSectors : 0);
            const unsigned long long end = track.start * kSamplesPerSector
                + (gaps ? SectorsFor(track.samples) * kSamplesPerSector
                        : (at - track.gap * kSamplesPerSector) + track.samples);
            return std::pair {track, end};
        };
        auto [track, end] = place(disc, used);
        if (!disc.tracks.empty() && (disc.tracks.size() >= kMostTracks || SectorsFor(end) > discSectors)) {
            disc.sectors = SectorsFor(used);
            discs.push_back(std::move(disc));
            disc = Disc();
            disc.first = song;
            used = 0;
            std::tie(track, end) = place(disc, used);
        }
        if (SectorsFor(end) > discSectors) {
            tooLong = song;
            return std::nullopt;
        }
        disc.tracks.push_back(track);
        used = end;
    }
    if (!disc.tracks.empty()) {
        disc.sectors = SectorsFor(used);
        discs.push_back(std::move(disc));
    }
    return discs;
}

std::string Msf(unsigned long long sectors)
{
    char text[32];
    std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", sectors / (60 * kSectorsPerSecond),
        sectors / kSectorsPerSecond % 60, sectors % kSectorsPerSecond);
    return text;
}

std::string CdText(std::string_view utf8)
{
    const std::optional<std::u32string> points = CodePoints(utf8);
    std::string text;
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
        sheet += "    TITLE \"" + CdText(titles[disc.first + i]) + "\"\n";
        sheet += "    PERFORMER \"" + CdText(performers[disc.first + i]) + "\"\n";
        if (track.gap != track.start) {
            sheet += "    INDEX 00 " + Msf(track.gap) + "\n";
        }
        sheet += "    INDEX 01 " + Msf(track.start) + "\n";
    }
    return sheet;
}

} // namespace AudioCdLayout
