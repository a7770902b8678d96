#include "M3uReader.h"

bool CM3uReader::ParseLine(std::string_view line, std::string& out)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '#') {
        return false; // comments and directives
    }
    out.assign(line);
    return true;
}
