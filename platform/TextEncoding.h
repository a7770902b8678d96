#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text conversions for names that come from other systems: playlists written on Windows hold
// names in its code page, and its file systems ignore letter case.
namespace platform {

bool IsValidUtf8(std::string_view text);

// The text read as Windows-1252 (the code page that Windows players write playlists in), as UTF-8;
// nothing when it holds a byte that the code page leaves undefined.
std::optional<std::string> Windows1252ToUtf8(std::string_view text);

// A form of the name in which letters that differ only in case are equal: full Unicode case
// folding for UTF-8, ASCII letters only for names that are no valid UTF-8.
std::string FoldCase(std::string_view name);

// out := the text with its "%XX" escapes decoded; false when one decodes to a zero byte, which no
// name may hold.
bool DecodePercentEscapes(std::string_view text, std::string& out);

// Appends a Unicode code point as UTF-8; one that no character may have (a surrogate, or beyond
// U+10FFFF) is written as U+FFFD, the replacement character.
void AppendUtf8(std::string& text, char32_t codePoint);

} // namespace platform
