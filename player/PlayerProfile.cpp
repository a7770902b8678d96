#include "PlayerProfile.h"

#include <charconv>

#include "platform/TextCompare.h"

namespace {

using Letters = PlayerProfile::Letters;
using Tags = PlayerProfile::Tags;

// The built-in profiles: a row each, the limits that owner's manuals of such players set.
//                      name     files/folder  in all  folders  depth  length  bytes  letters    tags  cover  mp3   Hz
//                      kbps  numbered folders
const PlayerProfile kBuiltIn[] = {
    {"any", 0, 0, 0, 0, 0, true, Letters::kAny, Tags::kAsTheyCome, 0, false, 0, 0},
    // The FAT32 stick of a car unit.
    {"stick", 255, 0, 0, 8, 64, true, Letters::kAny, Tags::kId3v23, 500, true, 48000, 320, true},
    // An MP3 disc: ISO 9660 level 2 names.
    {"cd", 255, 0, 0, 8, 31, false, Letters::kPlainLatin, Tags::kId3v23, 500, true, 48000, 320},
    // Units that read 8.3 names and ID3v1 alone.
    {"old", 255, 0, 0, 8, 12, true, Letters::kOld, Tags::kId3v1, 0, true, 48000, 320, true},
};

// What each built-in profile is for, in a line.
struct Purpose
{
    std::string_view name;
    std::string_view purpose;
};
constexpr Purpose kPurposes[] = {
    {"any", "No limits: the copies as the songs come"},
    {"stick", "A car unit's FAT stick: MP3 only, 255 files a folder"},
    {"cd", "An MP3 disc: names of 31 plain Latin letters"},
    {"old", "An old player: 8.3 names, ID3v1 tags alone"},
};

// The words of a user's line, each with the field it sets and the least value (other than 0, no
// limit) that copies can keep. A count of files or folders written as 0 is refused rather than
// read as no limit: no player holds no file, and leaving the limit out says "no limit".
struct Limit
{
    std::string_view key;
    int PlayerProfile::*field;
    int least = 1;
    bool zeroIsNoLimit = true;
};
// The lowest bitrate and sample rate that an MP3 has.
constexpr int kLowestKbps = 8;
constexpr int kLowestRate = 8000;
// A copy's name holds its running number, a letter of its title and its extension: the 8.3 names
// of the oldest players are the shortest that every song can take.
constexpr int kShortestNames = 12;
constexpr Limit kLimits[] = {
    {"files a folder", &PlayerProfile::filesPerFolder, 1, false},
    {"files in all", &PlayerProfile::filesInAll, 1, false},
    {"folders in all", &PlayerProfile::foldersInAll, 1, false},
    {"depth", &PlayerProfile::depth},
    {"name length", &PlayerProfile::nameLength, kShortestNames},
    {"cover", &PlayerProfile::coverPixels},
    {"highest rate", &PlayerProfile::highestRate, kLowestRate},
    {"highest kbps", &PlayerProfile::highestKbps, kLowestKbps},
};

// A word of the user's in a message: cut where it is long (a line may hold anything), at a
// character's start.
std::string Quoted(std::string_view word)
{
    constexpr size_t kMost = 60;
    if (word.size() <= kMost) {
        return '"' + std::string(word) + '"';
    }
    size_t cut = kMost;
    while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return '"' + std::string(word.substr(0, cut)) + "...\"";
}
constexpr std::pair<std::string_view, Letters> kLetters[]
    = {{"any", Letters::kAny}, {"plain", Letters::kPlainLatin}, {"old", Letters::kOld}};
constexpr std::pair<std::string_view, Tags> kTags[]
    = {{"any", Tags::kAsTheyCome}, {"2.3", Tags::kId3v23}, {"1", Tags::kId3v1}};

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// Cuts text at each separator, trimming the parts.
std::vector<std::string_view> Parts(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(separator);
        parts.push_back(Trimmed(text.substr(0, at)));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

template <typename Value, size_t N>
bool FindWord(const std::pair<std::string_view, Value> (&words)[N], std::string_view word, Value& value)
{
    for (const auto& [text, meaning] : words) {
        if (platform::EqualsNoCase(text, word)) {
            value = meaning;
            return true;
        }
    }
    return false;
}

// One "limit=value" (or "mp3 only", "length in characters") into the profile; false, with why,
// when it does not read.
bool ReadLimit(std::string_view part, PlayerProfile& profile, std::string& why)
{
    why = Quoted(part) + " is no limit a profile knows";
    if (platform::EqualsNoCase(part, "mp3 only")) {
        profile.mp3Only = true;
        return true;
    }
    if (platform::EqualsNoCase(part, "length in characters")) {
        profile.lengthInBytes = false;
        return true;
    }
    if (platform::EqualsNoCase(part, "numbered folders")) {
        profile.numberedFolders = true;
        return true;
    }
    const size_t equals = part.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    const std::string_view key = Trimmed(part.substr(0, equals));
    const std::string_view value = Trimmed(part.substr(equals + 1));
    if (platform::EqualsNoCase(key, "letters")) {
        return FindWord(kLetters, value, profile.letters);
    }
    if (platform::EqualsNoCase(key, "id3")) {
        return FindWord(kTags, value, profile.tags);
    }
    for (const Limit& limit : kLimits) {
        if (platform::EqualsNoCase(key, limit.key)) {
            int number = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            if (error != std::errc() || end != value.data() + value.size() || number < 0) {
                return false;
            }
            if ((number != 0 || !limit.zeroIsNoLimit) && number < limit.least) {
                why = Quoted(part) + " is less than any copy can keep: at least " + std::to_string(limit.least);
                return false;
            }
            profile.*limit.field = number;
            return true;
        }
    }
    return false;
}

} // namespace

std::vector<std::string> PlayerProfile::BuiltInNames()
{
    std::vector<std::string> names;
    for (const PlayerProfile& profile : kBuiltIn) {
        names.push_back(profile.name);
    }
    return names;
}

std::vector<std::string> PlayerProfile::UserNames(std::string_view userProfiles)
{
    std::vector<std::string> names;
    for (const std::string_view line : Parts(userProfiles, '\n')) {
        if (const size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            names.emplace_back(Trimmed(line.substr(0, colon)));
        }
    }
    return names;
}

std::optional<PlayerProfile> PlayerProfile::Named(
    std::string_view name, std::string_view userProfiles, std::string* why)
{
    for (const PlayerProfile& profile : kBuiltIn) {
        if (platform::EqualsNoCase(profile.name, name)) {
            return profile;
        }
    }
    for (const std::string_view line : Parts(userProfiles, '\n')) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !platform::EqualsNoCase(Trimmed(line.substr(0, colon)), name)) {
            continue;
        }
        PlayerProfile profile;
        profile.name = std::string(Trimmed(line.substr(0, colon)));
        std::string wrong;
        for (const std::string_view part : Parts(line.substr(colon + 1), ',')) {
            if (!part.empty() && !ReadLimit(part, profile, wrong)) {
                if (why != nullptr) {
                    *why = std::move(wrong);
                }
                return std::nullopt;
            }
        }
        return profile;
    }
    if (why != nullptr) {
        *why = "there is no player profile " + Quoted(name);
    }
    return std::nullopt;
}

std::string PlayerProfile::Describe() const
{
    std::string text;
    const auto add = [&text](std::string_view part) { text.append(text.empty() ? "" : ", ").append(part); };
    for (const Limit& limit : kLimits) {
        if (this->*limit.field > 0) {
            add(std::string(limit.key) + "=" + std::to_string(this->*limit.field));
        }
    }
    if (nameLength > 0 && !lengthInBytes) {
        add("length in characters");
    }
    for (const auto& [word, meaning] : kLetters) {
        if (meaning == letters && letters != Letters::kAny) {
            add("letters=" + std::string(word));
        }
    }
    for (const auto& [word, meaning] : kTags) {
        if (meaning == tags && tags != Tags::kAsTheyCome) {
            add("id3=" + std::string(word));
        }
    }
    if (mp3Only) {
        add("mp3 only");
    }
    if (numberedFolders) {
        add("numbered folders");
    }
    return text;
}

std::string PlayerProfile::Purpose() const
{
    for (const struct Purpose& row : kPurposes) {
        if (row.name == name) {
            return std::string(row.purpose);
        }
    }
    return "Your own profile, from the settings' player profiles";
}

bool PlayerProfile::IsAny() const
{
    return Describe().empty();
}

platform::NamePolicy PlayerProfile::Names(const platform::NamePolicy& fileSystem) const
{
    using Policy = platform::NamePolicy;
    const Policy::Letters names = letters == Letters::kOld ? Policy::Letters::kOld
        : letters == Letters::kPlainLatin                  ? Policy::Letters::kPlainLatin
                                                           : Policy::Letters::kAny;
    return fileSystem.WithLimits(static_cast<size_t>(nameLength), lengthInBytes, names);
}
