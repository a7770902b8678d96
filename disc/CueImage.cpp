/*
 * Turns the text of a CUE sheet into a checked track layout, and that layout into the byte ranges
 * and pre-gaps the burner writes. Read calls Parse twice, because the size that bounds the tracks
 * belongs to an image that only the sheet names. Parse fills the newest track line by line, so
 * FILE must come before TRACK, and TRACK before its INDEX; how the tracks follow each other is
 * checked after the last line. Parts relies on that check, since it subtracts sectors unsigned,
 * and on tracks and silence having the same length.
 */
#include "CueImage.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/PathParts.h"
#include "platform/TextEncoding.h"

namespace {

using AudioCdLayout::kSectorBytes;
using AudioCdLayout::kSectorsPerSecond;

constexpr size_t kLargestSheet = 1 << 20;
constexpr int kMostTracks = 99;

std::string Upper(std::string_view word)
{
    std::string upper(word);
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // Latin-1 or UTF-8 byte can be as a plain char.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    return upper;
}

// The line's first word, and the rest after it with its blanks taken off.
std::pair<std::string, std::string_view> Split(std::string_view line)
{
    const size_t end = line.find_first_of(" \t");
    const std::string_view rest = end == std::string_view::npos ? std::string_view() : line.substr(end);
    const size_t from = rest.find_first_not_of(" \t");
    // Only the keyword is put in capitals, so "file" matches FILE while names keep their case.
    // "TRACK 01 AUDIO" gives "TRACK" and "01 AUDIO", the latter a view into the sheet's text, not
    // a copy.
    return {Upper(line.substr(0, end)), from == std::string_view::npos ? std::string_view() : rest.substr(from)};
}

// A quoted text ("Road Trip"), or a word as it stands; the rest after it in rest.
std::string Text(std::string_view field, std::string_view& rest)
{
    if (!field.empty() && field.front() == '"') {
        const size_t close = field.find('"', 1);
        // A text whose closing quote is missing runs to the end of the field and leaves no rest.
        const size_t end = close == std::string_view::npos ? field.size() : close;
        rest = close == std::string_view::npos ? std::string_view() : field.substr(close + 1);
        return std::string(field.substr(1, end - 1));
    }
    const size_t end = field.find_first_of(" \t");
    rest = end == std::string_view::npos ? std::string_view() : field.substr(end);
    return std::string(field.substr(0, end));
}

// mm:ss:ff, in sectors (75 frames a second); nothing where it is no such time.
std::optional<unsigned long long> Frames(std::string_view text)
{
    unsigned minutes = 0;
    unsigned seconds = 0;
    unsigned frames = 0;
    // Takes whatever follows the frames: "03:14:40x" fills four fields instead of three and is
    // refused.
    char tail = 0;
    // sscanf needs a terminating zero, which a view into the sheet does not have.
    const std::string copy(text);
    if (std::sscanf(copy.c_str(), "%u:%u:%u%c", &minutes, &seconds, &frames, &tail) != 3 || seconds > 59
        || frames >= kSectorsPerSecond) {
        return std::nullopt;
    }
    // "03:14:40" is (3 * 60 + 14) * 75 + 40 = 14,590 sectors.
    return (static_cast<unsigned long long>(minutes) * 60 + seconds) * kSectorsPerSecond + frames;
}

// A sheet's text as the disc's: Latin-1, from UTF-8 where it is that (other programs write it).
std::string DiscText(const std::string& text)
{
    const bool plain = std::all_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x80; });
    // Text that is not valid UTF-8 is taken to be Latin-1 already and stays as it stands;
    // converting it would garble its accented letters.
    return plain || !platform::IsValidUtf8(text) ? text : AudioCdLayout::CdText(text);
}

std::string Refused(size_t number, std::string_view line, const std::string& why)
{
    return "line " + std::to_string(number) + " (" + std::string(line) + ") cannot be burned: " + why;
}

} // namespace

std::optional<CueImage> CueImage::Read(const std::string& path, std::string& why)
{
    const std::optional<std::string> sheet = platform::ReadSmallFile(path, kLargestSheet);
    if (!sheet) {
        why = "the sheet cannot be read";
        return std::nullopt;
    }
    const platform::PathParts parts = platform::PathParts::Split(path);
    const std::string folder = platform::PathParts {parts.drive, parts.dir, {}, {}}.Join();
    // The image's size first: the sheet names it, and its tracks end where it ends.
    std::string ignored;
    // All bits set stands for a size not known yet. This pass is only to learn the image's path,
    // so its reason is dropped; a line it refuses stops the second pass at the same place, which
    // then gives the reason in why.
    std::optional<CueImage> named = Parse(*sheet, folder, ~0ULL, ignored);
    unsigned long long bytes = 0;
    if (named) {
        const std::optional<platform::SourceFile> image = platform::RegularFile(named->image);
        if (!image) {
            why = "its image " + named->image + " is not there";
            return std::nullopt;
        }
        bytes = image->size;
    }
    return Parse(*sheet, folder, bytes, why);
}

std::optional<CueImage> CueImage::Parse(
    std::string_view sheet, const std::string& folder, unsigned long long imageBytes, std::string& why)
{
    CueImage cue;
    bool file = false;
    size_t number = 0;
    while (!sheet.empty()) {
        const size_t end = sheet.find('\n');
        std::string_view line = sheet.substr(0, end);
        sheet.remove_prefix(end == std::string_view::npos ? sheet.size() : end + 1);
        // Counted before blank lines are skipped, so that a refusal names the line as an editor
        // numbers it.
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        // The three bytes of a UTF-8 byte order mark are skipped along with the blanks, or the
        // first keyword of such a sheet would not be recognized.
        const size_t first = line.find_first_not_of(" \t\xef\xbb\xbf");
        line = first == std::string_view::npos ? std::string_view() : line.substr(first);
        if (line.empty()) {
            continue;
        }
        auto [word, rest] = Split(line);
        std::string_view after;
        if (word == "REM" || word == "CATALOG" || word == "ISRC" || word == "FLAGS" || word == "SONGWRITER"
            || word == "CDTEXTFILE") {
            continue; // of the disc's text and codes, which the burn does not need
        }
        if (word == "FILE") {
            const std::string name = Text(rest, after);
            // The min turns "nothing found" into the end of the text: substr then gives an empty
            // type, which is refused below, instead of throwing.
            const std::string type
                = Upper(std::string(after.substr(std::min(after.find_first_not_of(" \t"), after.size()))));
            if (file) {
                why = Refused(number, line, "a disc is burned from one image, and this is a second");
                return std::nullopt;
            }
            if (type != "BINARY") {
                why = Refused(number, line, "only a raw image of little-endian samples (BINARY) is burned");
                return std::nullopt;
            }
            // The image stands beside its sheet: a sheet names no other file to burn.
            if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
                why = Refused(number, line, "the image must stand beside the sheet");
                return std::nullopt;
            }
            // The name is appended directly, so folder must be empty or end in its separator.
            cue.image = folder + name;
            file = true;
            continue;
        }
        if (word == "TRACK") {
            const std::string track = Text(rest, after);
            const std::string type
                = Upper(std::string(after.substr(std::min(after.find_first_not_of(" \t"), after.size()))));
            if (!file) {
                why = Refused(number, line, "a track before the sheet names its image");
                return std::nullopt;
            }
            if (type != "AUDIO") {
                why = Refused(number, line, "only audio tracks are burned, not data");
                return std::nullopt;
            }
            // The number must be one more than the tracks so far. A word that is no number reads
            // as 0 and so never matches, and a hundredth track is refused whatever its number.
            if (std::atoi(track.c_str()) != static_cast<int>(cue.tracks.size()) + 1
                || cue.tracks.size() >= kMostTracks) {
                why = Refused(number, line, "tracks are numbered 01 to 99 in order");
                return std::nullopt;
            }
            // Gap and start begin as "not seen", since 0 is a real time: a first track often
            // starts at 00:00:00. The three lists grow together, so one index serves for all of
            // them.
            cue.tracks.push_back({~0ULL, ~0ULL, 0, 0});
            cue.silence.push_back(0);
            cue.text.tracks.emplace_back();
            continue;
        }
        if (word == "TITLE" || word == "PERFORMER") {
            // Before the first TRACK these lines name the disc, after it the newest track.
            CdText::Names& names = cue.tracks.empty() ? cue.text.disc : cue.text.tracks.back();
            (word == "TITLE" ? names.title : names.performer) = DiscText(Text(rest, after));
            continue;
        }
        if ((word == "INDEX" || word == "PREGAP") && !cue.tracks.empty()) {
            std::string_view time = rest;
            int index = 1;
            if (word == "INDEX") {
                // "01 00:02:00" gives index 1 and leaves the time, which is sector 150.
                index = std::atoi(Text(rest, time).c_str());
                time = time.substr(std::min(time.find_first_not_of(" \t"), time.size()));
            }
            const std::optional<unsigned long long> at = Frames(time);
            if (!at) {
                why = Refused(number, line, "no time of minutes, seconds and frames (mm:ss:ff)");
                return std::nullopt;
            }
            AudioCdLayout::Track& track = cue.tracks.back();
            if (word == "PREGAP") {
                // PREGAP gives a length, not a place in the image, so it is kept apart and does
                // not shift the indexes.
                cue.silence.back() = static_cast<int>(*at);
            } else if (index == 0) {
                track.gap = *at;
            } else if (index == 1) {
                track.start = *at;
            }
            continue; // further indexes mark places within the track
        }
        // Unknown words are refused rather than passed over, and so is an INDEX or PREGAP before
        // the first TRACK.
        why = Refused(number, line, "it is nothing an Audio CD is burned from");
        return std::nullopt;
    }
    if (cue.tracks.empty()) {
        why = "the sheet names no track";
        return std::nullopt;
    }
    if (imageBytes != ~0ULL && imageBytes % kSectorBytes != 0) {
        why = "its image is no whole number of sectors of 2352 bytes";
        return std::nullopt;
    }
    // With the size unknown the bound stays at its largest value, so that no start fails against
    // it.
    cue.sectors = imageBytes == ~0ULL ? ~0ULL : imageBytes / kSectorBytes;
    unsigned long long last = 0;
    for (size_t i = 0; i < cue.tracks.size(); ++i) {
        AudioCdLayout::Track& track = cue.tracks[i];
        if (track.start == ~0ULL) {
            why = "track " + std::to_string(i + 1) + " has no INDEX 01";
            return std::nullopt;
        }
        // Without an INDEX 00 the gap is empty: it begins where the song does.
        track.gap = track.gap == ~0ULL ? track.start : track.gap;
        // A gap may not begin before the previous track's INDEX 01, and the last track keeps at
        // least one sector. Starts of 0 and 14,740 with a second gap at 14,590 pass.
        if (track.gap > track.start || track.gap < last || track.start >= cue.sectors) {
            why = "the indexes of track " + std::to_string(i + 1) + " do not follow each other within the image";
            return std::nullopt;
        }
        last = track.start;
    }
    return cue;
}

bool CueImage::NamesARawImage(std::string_view sheet)
{
    while (!sheet.empty()) {
        const size_t end = sheet.find('\n');
        std::string_view line = sheet.substr(0, end);
        sheet.remove_prefix(end == std::string_view::npos ? sheet.size() : end + 1);
        const size_t first = line.find_first_not_of(" \t\xef\xbb\xbf");
        line = first == std::string_view::npos ? std::string_view() : line.substr(first);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
            line.remove_suffix(1);
        }
        if (Split(line).first == "FILE") {
            // The type is the line's last word, so a name with blanks need not be taken apart.
            // MOTOROLA counts as raw here although Parse refuses it: true does not mean that the
            // sheet can be burned.
            const std::string type = Upper(line.substr(line.find_last_of(" \t") + 1));
            return type == "BINARY" || type == "MOTOROLA";
        }
    }
    return false;
}

CueImage CueImage::Of(const AudioCdLayout::Disc& disc, const std::string& image)
{
    CueImage cue;
    cue.image = image;
    cue.sectors = disc.sectors;
    cue.tracks = disc.tracks;
    // The layout's gaps lie within the image, so no silence is added to them. The text stays empty
    // here.
    cue.silence.assign(disc.tracks.size(), 0);
    return cue;
}

std::vector<CDiscBurner::AudioTrack> CueImage::Parts(
    const std::function<std::string(unsigned long long, unsigned long long)>& imageBytes) const
{
    std::vector<CDiscBurner::AudioTrack> parts;
    for (size_t t = 0; t < tracks.size(); ++t) {
        const AudioCdLayout::Track& track = tracks[t];
        const unsigned long long gapBytes = (track.start - track.gap) * kSectorBytes;
        const std::string gap = gapBytes > 0 ? imageBytes(track.gap * kSectorBytes, gapBytes) : std::string();
        // An empty gap counts as silent. One that was read short does not, so its part of the
        // image is burned rather than replaced by silence.
        const bool silent
            = std::all_of(gap.begin(), gap.end(), [](char c) { return c == '\0'; }) && gap.size() == gapBytes;
        unsigned long long from = track.start;
        if (!silent) {
            // The gap's sound stays: with the track before it, or with the first track itself.
            if (parts.empty()) {
                from = track.gap;
            } else {
                // The previous part ended where this gap begins; now it ends at this track's INDEX
                // 01.
                parts.back().bytes += gapBytes;
            }
        }
        // Ends before the next track's gap; if that gap holds sound, the next round adds it to
        // this part.
        const unsigned long long end = t + 1 < tracks.size() ? tracks[t + 1].gap : sectors;
        // With a gap at 14,590, a start at 14,740 and the next gap at 30,000, a silent gap gives
        // 15,260 sectors from 14,740 and a pre-gap of 150. With sound in the gap, the part is the
        // same but the pre-gap is 0, and the 150 sectors go to the track before. Silence from a
        // PREGAP line is added in both cases.
        parts.push_back({from * kSectorBytes, (end - from) * kSectorBytes,
            static_cast<int>(silent ? track.start - track.gap : 0) + silence[t]});
    }
    return parts;
}

std::string CueImage::Length() const
{
    // Silence that is not in the image still takes room on the disc, so it counts.
    unsigned long long total = sectors;
    for (const int gap : silence) {
        total += static_cast<unsigned long long>(gap);
    }
    // A begun second is dropped: 319,800 to 319,874 sectors all show as "71:04".
    const unsigned long long seconds = total / kSectorsPerSecond;
    char shown[32];
    std::snprintf(shown, sizeof shown, "%llu:%02llu", seconds / 60, seconds % 60);
    return shown;
}
