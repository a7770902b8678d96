#pragma once

#include <string>
#include <string_view>

namespace platform {

// A name in plain Latin letters, for devices that refuse other characters: every script
// transliterated to Latin, accents and ligatures taken off (é becomes e, ß becomes ss, Жизнь
// becomes Zizn'), and whatever is still no ASCII left out. Bytes that are no UTF-8 are left out too. Empty
// where nothing of the name is left.
std::string PlainLatin(std::string_view utf8);

// The file name at the end of a relative name ("/" between folders), its title in plain Latin
// letters and made acceptable to FAT; empty where nothing of its title is left.
std::string PlainLatinFileName(std::string_view name);

} // namespace platform
