#include "NamePolicy.h"

#include <algorithm>
#include <cctype>
#include <sys/vfs.h>

#include "FileSystem.h"
#include "MountTable.h"
#include "PlainLatin.h"
#include "TextEncoding.h"

namespace platform {

namespace {

constexpr size_t kMaxUtf16Units = 255;
constexpr std::string_view kRefused = "\"*:<>?\\|";

} // namespace

bool NamePolicy::IsFatFamily(const std::string& type)
{
    if (type == "vfat" || type == "msdos" || type == "fat" || type == "exfat" || type == "ntfs" || type == "ntfs3"
        || type == "fuseblk") {
        return true; // fuseblk: the FUSE drivers of block devices, for NTFS and exFAT sticks
    }
    return type.starts_with("fuse.")
        && (type.find("fat") != std::string::npos || type.find("ntfs") != std::string::npos);
}

namespace {

size_t Characters(std::string_view text)
{
    size_t characters = 0;
    for (const char c : text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return characters;
}

size_t Utf16Units(std::string_view text)
{
    size_t units = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        units += (byte & 0xC0) != 0x80 ? 1 : 0; // a lead byte starts a character
        units += byte >= 0xF0 ? 1 : 0;          // beyond the basic plane: two units
    }
    return units;
}

// Removes the last character (not just a byte of it) of text.
void PopCharacter(std::string& text)
{
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) {
        text.pop_back();
    }
    if (!text.empty()) {
        text.pop_back();
    }
}

// A name the stick can store: FAT keeps names in UTF-16, so bytes that are no UTF-8 are read as
// Windows-1252 (as the song search reads them), and what even that cannot read becomes "_".
std::string AsUtf8(std::string_view text)
{
    if (IsValidUtf8(text)) {
        return std::string(text);
    }
    if (std::optional<std::string> converted = Windows1252ToUtf8(text)) {
        return *converted;
    }
    std::string out(text);
    for (char& c : out) {
        c = static_cast<unsigned char>(c) >= 0x80 ? '_' : c;
    }
    return out;
}

// Windows takes these names, with any extension, for its devices: no file can have them.
bool IsDeviceName(std::string_view title)
{
    const std::string base = FoldCase(title.substr(0, title.find('.')));
    static constexpr std::string_view kDevices[] = {"con", "prn", "aux", "nul"};
    for (const std::string_view device : kDevices) {
        if (base == device) {
            return true;
        }
    }
    return base.size() == 4 && (base.starts_with("com") || base.starts_with("lpt")) && base[3] >= '1' && base[3] <= '9';
}

std::string Cleaned(std::string_view text)
{
    std::string out = AsUtf8(text);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || kRefused.find(c) != std::string_view::npos) {
            c = '_';
        }
    }
    return out;
}

} // namespace

NamePolicy NamePolicy::ForType(const std::string& type)
{
    NamePolicy policy;
    policy.m_restricted = IsFatFamily(type);
    return policy;
}

NamePolicy NamePolicy::ForFolder(const std::string& folder)
{
    const std::string existing = NearestExisting(folder);
    const std::string canonical = CanonicalPath(existing);
    const std::optional<MountTable::Mount> mount = MountTable::Holding(canonical.empty() ? "/" : canonical);
    std::string type = mount ? mount->type : std::string();
    if (type.empty()) {
        struct statfs info = {};
        constexpr long kMsdos = 0x4d44, kExfat = 0x2011BAB0, kNtfs = 0x5346544e;
        if (::statfs(existing.c_str(), &info) == 0
            && (info.f_type == kMsdos || info.f_type == kExfat || info.f_type == kNtfs)) {
            type = "fat";
        }
    }
    return ForType(type);
}

NamePolicy NamePolicy::WithLimits(size_t length, bool inBytes, Letters letters) const
{
    NamePolicy policy = *this;
    policy.m_length = length;
    policy.m_inBytes = inBytes;
    policy.m_letters = letters;
    return policy;
}

// A part of a name as the file system and the player take it: in plain Latin letters where the
// player wants them (upper case A-Z, 0-9 and "_" for 8.3 names), refused characters as "_".
std::string NamePolicy::Clean(std::string_view text) const
{
    if (m_letters == Letters::kAny) {
        return m_restricted ? Cleaned(text) : std::string(text);
    }
    std::string plain = PlainLatin(AsUtf8(text));
    if (m_letters == Letters::kOld) {
        for (char& c : plain) {
            c = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' ? static_cast<char>(std::toupper(c)) : '_';
        }
        return plain;
    }
    return Cleaned(plain);
}

bool NamePolicy::TooLong(const std::string& title, const std::string& tail) const
{
    if (m_restricted && Utf16Units(title) + Utf16Units(tail) > kMaxUtf16Units) {
        return true;
    }
    if (m_letters == Letters::kOld) {
        return title.size() > 8;
    }
    if (m_length == 0) {
        return false;
    }
    const size_t length = m_inBytes ? title.size() + tail.size() : Characters(title) + Characters(tail);
    return length > m_length;
}

std::string NamePolicy::Accept(
    std::string_view title, std::string_view suffix, std::string_view ext, size_t keepFrom, size_t keepLength) const
{
    if (!m_restricted && m_length == 0 && m_letters == Letters::kAny) {
        return std::string(title).append(suffix).append(ext);
    }
    std::string before = Clean(title.substr(0, std::min(keepFrom, title.size())));
    const size_t keptFrom = std::min(keepFrom, title.size());
    const std::string kept = Clean(title.substr(keptFrom, keepLength));
    std::string after = Clean(title.substr(std::min(title.size(), keptFrom + keepLength)));
    std::string extension = Clean(ext);
    if (m_letters == Letters::kOld) {
        extension = extension.substr(0, 4); // ".MP3": a dot and three letters
        std::replace(before.begin(), before.end(), '.', '_');
        std::replace(after.begin(), after.end(), '.', '_');
    }
    std::string tail = Clean(suffix);
    if (m_letters == Letters::kOld) {
        std::replace(tail.begin(), tail.end(), '.', '_');
    }
    // Too long: the title gives way at its end, first after the number, then before it.
    while (TooLong(before + kept + after + tail, extension) && !(before.empty() && after.empty())) {
        PopCharacter(after.empty() ? before : after);
    }
    if (IsDeviceName(before + kept + after)) {
        after += '_';
    }
    std::string name = before + kept + after + tail + extension;
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        name.pop_back();
    }
    return name.empty() ? "_" : name;
}

std::string NamePolicy::Key(std::string_view name) const
{
    return m_restricted ? FoldCase(name) : std::string(name);
}

} // namespace platform
