#pragma once

#include <string>
#include <string_view>
#include <vector>

// Lines of fields between tabs, as Zobrel's own records on a device write them: a backslash, tab,
// line feed or carriage return inside a field is written \\, \t, \n or \r, so that any name reads back.
namespace platform {

// Appends a tab, then the field escaped.
void AppendTabField(std::string& line, std::string_view field);

// The field with its escapes undone; a backslash before anything else stands for that character.
std::string UnescapedTabField(std::string_view field);

// The fields of a line, their escapes undone.
std::vector<std::string> SplitTabFields(std::string_view line);

} // namespace platform
