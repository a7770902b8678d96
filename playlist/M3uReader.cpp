#include "M3uReader.h"

#include "platform/TextCompare.h"

bool CM3uReader::ParseLine(std::string_view line, std::string& out)
{
    const size_t first = line.find_first_not_of(" \t");
    if (first != std::string_view::npos && line[first] == '#') {
        // HLS tags ("#EXT-X-TARGETDURATION", "#EXT-X-STREAM-INF", ...) make the file a stream's
        // manifest: its lines are pieces of a broadcast or lists of them, not songs.
        if (platform::StartsWithNoCase(line.substr(first), "#EXT-X-")) {
            MarkStream();
        }
        return false; // comments and directives
    }
    out.assign(line);
    return true;
}
