#pragma once

#include <string>
#include <string_view>

namespace platform {

// What a file system accepts as a name, and which names it tells apart. The FAT family (FAT,
// exFAT, NTFS, through the kernel or FUSE), the file systems of sticks and players, refuses
// " * : < > ? \ | and control characters, drops trailing dots and blanks, takes at most 255
// UTF-16 units, and ignores letter case. Every other file system takes names as they are.
class NamePolicy
{
public:
    // The policy of the file system that holds the folder, or, where it does not exist yet, its
    // nearest existing parent.
    static NamePolicy ForFolder(const std::string& folder);

    // The policy of a file system type as the system names it ("vfat", "fuse.fusefat", "ext4").
    static NamePolicy ForType(const std::string& type);

    // True for the FAT family's types as the system names them.
    static bool IsFatFamily(const std::string& type);

    // Names as they are, told apart byte for byte.
    NamePolicy() = default;

    // What a player takes besides: names of at most length bytes (or characters), of plain Latin
    // letters (other scripts transliterated), or 8.3 names of A-Z, 0-9 and "_" alone.
    enum class Letters { kAny, kPlainLatin, kOld };
    NamePolicy WithLimits(size_t length, bool inBytes, Letters letters) const;

    // The name made acceptable: title, suffix and extension, in this order. Refused characters
    // become "_"; trailing dots and blanks go; a name that is too long loses characters at the end
    // of the title, but never from the part [keepFrom, keepFrom + keepLength) (the running number),
    // and never inside a character.
    std::string Accept(std::string_view title, std::string_view suffix, std::string_view ext, size_t keepFrom = 0,
        size_t keepLength = 0) const;

    // The form under which the file system tells the name from others: case-folded where it
    // ignores letter case.
    std::string Key(std::string_view name) const;

    // True for the FAT family, where players play a folder's songs in the order of its entries.
    bool IsFat() const { return m_restricted; }

private:
    std::string Clean(std::string_view text) const;
    bool TooLong(const std::string& title, const std::string& tail) const;

    bool m_restricted = false;
    size_t m_length = 0; // 0: the file system's own limit alone
    bool m_inBytes = true;
    Letters m_letters = Letters::kAny;
};

} // namespace platform
