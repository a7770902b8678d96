/*
 * Cuts the entry out of one PLS line: "File1=a=b.mp3" gives "a=b.mp3", and a "File" line without
 * "=" gives none.
 */
#include "PlsReader.h"

#include "platform/TextCompare.h"

bool CPlsReader::ParseLine(std::string_view line, std::string& out)
{
    if (!platform::StartsWithNoCase(line, "File")) {
        return false;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return false;
    }
    out.assign(line.substr(equals + 1));
    return true;
}
