#pragma once

#include <string>
#include <unordered_set>

#include "PlaylistReader.h"

// CUE sheets: each "FILE" line names an audio file (WAVE, MP3, AIFF, FLAC, ...) by its name in
// quotes or as the line's next word, the file type last; each file is a song once, in the order
// of the sheet, whether its tracks come before or after the line. Data files (BINARY, MOTOROLA)
// are no songs. A sheet of one album file gives that file.
class CCueReader : public CPlaylistReader
{
protected:
    bool ParseLine(std::string_view line, std::string& out) override;

private:
    std::unordered_set<std::string> m_seen;
};
