#pragma once

#include <string>
#include <string_view>

// Names as the headless front end prints them: every byte a script or a terminal could take for
// something else is escaped, so that a name never moves the cursor or changes colours, a tab or a
// line feed in it never breaks a "source TAB destination" line, and every line reads back to the
// bytes it came from. A backslash becomes "\\", a tab "\t", a line feed "\n", a carriage return
// "\r", other control characters (C0, DEL and C1) and bytes that are no UTF-8 "\xHH".
namespace PrintableText {

std::string Escaped(std::string_view name);

} // namespace PrintableText
