#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text conversions for names that come from other systems: playlists written on Windows hold
// names in its code page, and its file systems ignore letter case.
namespace platform {

bool IsValidUtf8(std::string_view text);

// The length of the UTF-8 character that starts at text[at] (1 for ASCII), or 0 where no valid one
// starts; codePoint, when given, receives the character.
size_t Utf8Length(std::string_view text, size_t at, char32_t* codePoint = nullptr);

// The text read as Windows-1252 (the code page that Windows players write playlists in), as UTF-8;
// nothing when it holds a byte that the code page leaves undefined.
std::optional<std::string> Windows1252ToUtf8(std::string_view text);

// The single-byte code pages other than Windows-1252 in which playlists were written, most used
// first: central European, Cyrillic, Greek, Turkish, Baltic, Hebrew, Arabic, Vietnamese, Thai, and
// the Cyrillic and Latin ones of other systems.
const std::vector<const char*>& OtherCodePages();

// The text read in that code page (an iconv name), as UTF-8; nothing when it holds a byte that the
// code page leaves undefined, or the system has no converter for it.
std::optional<std::string> CodePageToUtf8(std::string_view text, const char* codePage);

// A form of the name in which letters that differ only in case are equal: full Unicode case
// folding for UTF-8, ASCII letters only for names that are no valid UTF-8.
std::string FoldCase(std::string_view name);

// The form in which the song search compares names: case folded, and composed (NFC), so that a
// name stored decomposed (as macOS writes it) equals its composed spelling.
std::string LookupKey(std::string_view name);

// out := the text with its "%XX" escapes decoded; false when one decodes to a zero byte, which no
// name may hold.
bool DecodePercentEscapes(std::string_view text, std::string& out);

// The text with every byte that is no part of UTF-8 written "\xHH", for showing names that are no
// text in a window.
std::string ReadableText(std::string_view text);

// Appends the byte as "\xHH".
void AppendHexEscape(std::string& text, unsigned char byte);

// Appends a Unicode code point as UTF-8; one that no character may have (a surrogate, or beyond
// U+10FFFF) is written as U+FFFD, the replacement character.
void AppendUtf8(std::string& text, char32_t codePoint);

} // namespace platform
