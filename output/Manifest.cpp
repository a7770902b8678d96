/*
 * Writes and reads the record of what a job made in its output folder, and compares it with what
 * stands there now. TextBuilder and Parse are the two halves of one format: the fields AddCopy
 * appends are read by position in ParseCopy. Parse drops a bad record and keeps the rest, and
 * entry names pass IsSafeName before they enter a manifest from text. ForeignEntries then tells
 * own entries from others by name, while PlaceOf and PlacesOf find a recorded copy by size and
 * modification time in a CFolderSnapshot.
 */
#include "Manifest.h"

#include <algorithm>
#include <charconv>

#include "FolderSnapshot.h"
#include "platform/FileSystem.h"
#include "platform/TabFields.h"

namespace {

constexpr std::string_view kHeader = "zobrel-manifest\t1";
// A temporary entry in a subfolder: its name starts with the temporary prefix.
constexpr std::string_view kTemporaryBelow = "/.zobrel-";

std::string NumberText(unsigned long long number)
{
    return std::to_string(number);
}

// Pads the nanoseconds to nine digits, since ParseTime accepts no other length: 12 seconds and 5
// nanoseconds become "12.000000005".
std::string TimeText(const timespec& time)
{
    std::string nanoseconds = std::to_string(time.tv_nsec);
    return std::to_string(time.tv_sec) + '.' + std::string(9 - std::min<size_t>(9, nanoseconds.size()), '0')
        + nanoseconds;
}

// The number must fill the whole text: "12a", "-1", an empty field and a value too large for the
// type all fail.
bool ParseNumber(std::string_view text, unsigned long long& number)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

bool ParseTime(std::string_view text, timespec& time)
{
    const size_t dot = text.find('.');
    long long seconds = 0;
    unsigned long nanoseconds = 0; // nine digits, no sign: 0 to 999999999
    const std::string_view secondsText = text.substr(0, dot);
    const auto [end, error] = std::from_chars(secondsText.data(), secondsText.data() + secondsText.size(), seconds);
    // Without a dot, secondsText is the whole text and may parse, so the missing dot is checked
    // separately.
    if (error != std::errc() || end != secondsText.data() + secondsText.size() || dot == std::string_view::npos) {
        return false;
    }
    const std::string_view fraction = text.substr(dot + 1);
    const auto [fractionEnd, fractionError]
        = std::from_chars(fraction.data(), fraction.data() + fraction.size(), nanoseconds);
    // Exactly nine digits are required because the fraction is read as a plain count of
    // nanoseconds: the 5 of "12.5" would otherwise mean 5 nanoseconds, not half a second.
    if (fractionError != std::errc() || fractionEnd != fraction.data() + fraction.size() || fraction.size() != 9) {
        return false;
    }
    time = {static_cast<time_t>(seconds), static_cast<long>(nanoseconds)};
    return true;
}

// Copies keep their song's modification time, to the resolution of their file system: FAT keeps
// two seconds. A copy changed since (a tag editor, a hand edit) has a time of its own.
bool SameTimeOnDisk(const timespec& onDisk, const timespec& recorded)
{
    const long long seconds = static_cast<long long>(onDisk.tv_sec) - static_cast<long long>(recorded.tv_sec);
    if (seconds == 0 && onDisk.tv_nsec == recorded.tv_nsec) {
        return true;
    }
    const long long nanoseconds = seconds * 1000000000LL + (onDisk.tv_nsec - recorded.tv_nsec);
    // Both ends are excluded: times 1.999999999 seconds apart match, times 2 seconds apart do not,
    // whichever is the later.
    return nanoseconds > -2000000000LL && nanoseconds < 2000000000LL;
}

// A name that the manifest may hold: relative to the output folder, naming an entry in it or in
// one of its subfolders (at most maxParts parts, one more where a copy waits in a folder's staging
// folder), never one outside it. The file may come from anywhere (a stick handed over); a name
// that leads elsewhere is dropped with its record.
bool IsSafeName(std::string_view name, size_t maxParts)
{
    size_t parts = 0;
    bool staged = false; // the last part but one is a staging folder
    for (size_t start = 0;; ++parts) {
        const size_t slash = name.find('/', start);
        const std::string_view part = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        // An empty part rejects a leading, trailing or doubled slash, and with the first of these
        // absolute paths. With maxParts 2, "a/b/c" fails at its third part, but
        // "a/.zobrel-update-1/c" passes, since the staging folder just before the last part allows
        // one more.
        if (part.empty() || part == "." || part == ".." || parts >= maxParts + (staged ? 1 : 0)) {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        // Set anew for each part, so only the folder directly before a part can grant it the extra
        // place.
        staged = part.starts_with(CManifest::kStagingPrefix);
        start = slash + 1;
    }
}

constexpr size_t kNameParts = 2; // a subfolder and a file

std::optional<CManifest::Copy> ParseCopy(const std::vector<std::string>& fields)
{
    // Field 0 is the word "copy"; fields 1 to 8 are required, and whatever follows is a former
    // place.
    if (fields.size() < 9) {
        return std::nullopt;
    }
    CManifest::Copy copy;
    copy.name = fields[1];
    copy.action = fields[2];
    copy.method = fields[3];
    // Songs are named as the file system resolves their paths; a record from before that named one
    // through "..", as its playlist did, names the same song.
    copy.song = platform::ResolvedPath(fields[6]);
    if (copy.name.empty() || !ParseNumber(fields[4], copy.copySize) || !ParseTime(fields[5], copy.copyModified)
        || !ParseNumber(fields[7], copy.songSize) || !ParseTime(fields[8], copy.songModified)) {
        return std::nullopt;
    }
    for (size_t i = 9; i < fields.size(); ++i) {
        if (!fields[i].empty()) {
            copy.formerPlaces.push_back(fields[i]);
        }
    }
    // One unsafe former place refuses the whole record, not just that place, as PlacesOf looks for
    // the copy at each of them.
    const auto unsafe = [](const std::string& name) { return !IsSafeName(name, kNameParts); };
    if (unsafe(copy.name) || std::any_of(copy.formerPlaces.begin(), copy.formerPlaces.end(), unsafe)) {
        return std::nullopt;
    }
    return copy;
}

} // namespace

CManifest::TextBuilder::TextBuilder(size_t expectedCopies)
    : m_text(kHeader)
{
    // 160 bytes a copy is only an estimate to save reallocations; longer records make the text
    // grow as usual.
    m_text.reserve(m_text.size() + expectedCopies * 160);
    m_text.push_back('\n');
}

void CManifest::TextBuilder::Folder(const std::string& name)
{
    m_text.append("folder");
    platform::AppendTabField(m_text, name);
    m_text.push_back('\n');
}

// The order of the fields is the one ParseCopy reads by index, so a change here must go in step
// with it; former places come last because their number varies.
void CManifest::TextBuilder::AddCopy(const Copy& copy)
{
    m_text.append("copy");
    platform::AppendTabField(m_text, copy.name);
    platform::AppendTabField(m_text, copy.action);
    platform::AppendTabField(m_text, copy.method);
    platform::AppendTabField(m_text, NumberText(copy.copySize));
    platform::AppendTabField(m_text, TimeText(copy.copyModified));
    platform::AppendTabField(m_text, copy.song);
    platform::AppendTabField(m_text, NumberText(copy.songSize));
    platform::AppendTabField(m_text, TimeText(copy.songModified));
    for (const std::string& place : copy.formerPlaces) {
        platform::AppendTabField(m_text, place);
    }
    m_text.push_back('\n');
}

void CManifest::TextBuilder::Playlist(const std::string& name)
{
    m_text.append("playlist");
    platform::AppendTabField(m_text, name);
    m_text.push_back('\n');
}

std::string CManifest::Text() const
{
    TextBuilder text(copies.size());
    for (const std::string& folder : folders) {
        text.Folder(folder);
    }
    for (const Copy& copy : copies) {
        text.AddCopy(copy);
    }
    for (const std::string& playlist : playlists) {
        text.Playlist(playlist);
    }
    return text.Text();
}

std::optional<CManifest> CManifest::Parse(std::string_view text)
{
    const size_t firstEnd = text.find('\n');
    if (text.substr(0, firstEnd) != kHeader) {
        return std::nullopt;
    }
    CManifest manifest;
    // start stands on the line break before the next record. A header with no line break after it
    // gives a manifest without records, and a last line without one is still read.
    size_t start = firstEnd;
    while (start != std::string_view::npos && start + 1 < text.size()) {
        const size_t end = text.find('\n', start + 1);
        const std::string_view line = text.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
        start = end;
        const std::vector<std::string> fields = platform::SplitTabFields(line);
        if (fields[0] == "copy") {
            if (std::optional<Copy> copy = ParseCopy(fields)) {
                manifest.copies.push_back(std::move(*copy));
            }
        } else if (fields[0] == "folder" && fields.size() > 1 && IsSafeName(fields[1], 1)) {
            manifest.folders.push_back(fields[1]);
        } else if (fields[0] == "playlist" && fields.size() > 1 && IsSafeName(fields[1], 1)) {
            manifest.playlists.push_back(fields[1]);
        }
    }
    return manifest;
}

std::optional<CManifest> CManifest::ReadFrom(const std::string& targetDir, std::string* text)
{
    std::optional<std::string> content = platform::ReadSmallFile(targetDir + kFileName, kLargestFile);
    if (!content) {
        return std::nullopt;
    }
    // Parsed before content is moved away. The caller's text is filled even when Parse refuses the
    // content, and left alone when the file could not be read.
    std::optional<CManifest> manifest = Parse(*content);
    if (text != nullptr) {
        *text = std::move(*content);
    }
    return manifest;
}

int CManifest::WriteTo(const std::string& targetDir) const
{
    return WriteText(targetDir, Text());
}

int CManifest::WriteText(const std::string& targetDir, const std::string& text)
{
    return platform::ReplaceFileContent(targetDir + kFileName, text);
}

std::unordered_set<std::string> CManifest::OwnNames() const
{
    std::unordered_set<std::string> names {kFileName};
    for (const Copy& copy : copies) {
        names.insert(copy.name);
        names.insert(copy.formerPlaces.begin(), copy.formerPlaces.end());
    }
    names.insert(folders.begin(), folders.end());
    names.insert(playlists.begin(), playlists.end());
    return names;
}

CManifest::Foreign CManifest::ForeignEntries(const CFolderSnapshot& folder, size_t namesWanted) const
{
    const std::unordered_set<std::string> own = OwnNames();
    Foreign foreign;
    std::unordered_set<std::string> foreignFolders; // what they hold counts, but is not named
    for (const CFolderSnapshot::Entry& entry : folder.Entries()) {
        const std::string& name = entry.name;
        const size_t slash = name.rfind('/');
        // Relies on the snapshot listing a folder before what it holds. For an unlisted folder
        // "Pics" with "Pics/a.jpg", both are counted, one folder and one file, but only "Pics" is
        // named.
        const bool below = slash != std::string::npos && foreignFolders.contains(name.substr(0, slash));
        const bool temporary = name.starts_with(kTemporaryPrefix) || name.find(kTemporaryBelow) != std::string::npos;
        // Being below a foreign folder outweighs a known or temporary name: such an entry is still
        // counted as foreign.
        if (!below && (own.contains(name) || temporary)) {
            continue;
        }
        const bool isFolder = entry.kind == CFolderSnapshot::Entry::Kind::kFolder;
        ++(isFolder ? foreign.folders : foreign.files);
        if (isFolder) {
            foreignFolders.insert(name);
        }
        if (!below && foreign.firstNames.size() < namesWanted) {
            foreign.firstNames.push_back(name);
        }
    }
    return foreign;
}

bool CManifest::IsTheCopy(const Copy& copy, unsigned long long size, const timespec& modified)
{
    // A zero time means not known, and then the size alone decides.
    const bool timeKnown = copy.copyModified.tv_sec != 0 || copy.copyModified.tv_nsec != 0;
    return size == copy.copySize && (!timeKnown || SameTimeOnDisk(modified, copy.copyModified));
}

std::optional<std::string> CManifest::PlaceOf(const Copy& copy, const CFolderSnapshot& folder)
{
    // PlacesOf would match such a copy by size alone, which is too weak to say where it stands.
    if (copy.copyModified.tv_sec == 0 && copy.copyModified.tv_nsec == 0) {
        return std::nullopt;
    }
    std::vector<std::string> places = PlacesOf(copy, folder);
    if (places.empty()) {
        return std::nullopt;
    }
    return std::move(places.front());
}

std::vector<std::string> CManifest::PlacesOf(const Copy& copy, const CFolderSnapshot& folder)
{
    std::vector<std::string> places;
    auto add = [&](const std::string& place) {
        const CFolderSnapshot::Entry* file = folder.FileAt(place);
        if (file != nullptr && IsTheCopy(copy, file->size, file->modified)) {
            places.push_back(place);
        }
    };
    // The copy's own name goes first, so PlaceOf, which takes the front, prefers it to a former
    // place.
    add(copy.name);
    for (const std::string& place : copy.formerPlaces) {
        add(place);
    }
    return places;
}
