#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>

// The text of the settings file: "name=value" lines under "[General]", as the platform's settings
// store has always written them, read line by line so that a line that cannot be read costs only
// itself. A value written by the store (quoted where it holds ",", ";" or "=", with backslash
// escapes, "@ByteArray(...)" for bytes that are no UTF-8) is read back as it was stored; a value
// written by hand is read as it stands, commas, semicolons and quotes included.
namespace ConfFile {

// Text, or bytes that are no valid UTF-8 (a folder name in another encoding).
using Value = std::variant<std::string, std::string>;
enum ValueKind : size_t { kText = 0, kBytes = 1 };

struct Contents
{
    std::map<std::string, Value> values; // "name", or "group/name" outside [General]
    bool hasBrokenLines = false;
};

Contents Parse(std::string_view text);
std::string Write(const std::map<std::string, Value>& values);

// One value as a line holds it, and back.
Value DecodeValue(std::string_view stored);
std::string EncodeValue(const Value& value);

} // namespace ConfFile
