/*
 * Writes and reads back one-line records of text fields separated by tabs. Escaping leaves no raw
 * tab inside an appended field, so splitting can cut at the tabs first and undo the escapes of
 * each piece afterwards. AppendTabField puts its tab before the field, so a line that starts out
 * empty reads back with an empty first field.
 */
#include "TabFields.h"

namespace platform {

void AppendTabField(std::string& line, std::string_view field)
{
    line.push_back('\t');
    for (;;) {
        const size_t special = field.find_first_of("\\\t\n\r");
        line.append(field.substr(0, special));
        if (special == std::string_view::npos) {
            return;
        }
        const char c = field[special];
        line.append(c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\r");
        field.remove_prefix(special + 1);
    }
}

std::string UnescapedTabField(std::string_view field)
{
    std::string text;
    text.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept as it is.
        if (field[i] != '\\' || i + 1 == field.size()) {
            text.push_back(field[i]);
            continue;
        }
        const char next = field[++i];
        text.push_back(next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next);
    }
    return text;
}

std::vector<std::string> SplitTabFields(std::string_view line)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t tab = line.find('\t', start);
        fields.push_back(UnescapedTabField(line.substr(start, tab == std::string_view::npos ? tab : tab - start)));
        if (tab == std::string_view::npos) {
            return fields;
        }
        start = tab + 1;
    }
}

} // namespace platform
