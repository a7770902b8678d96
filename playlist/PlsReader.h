#pragma once

#include "PlaylistReader.h"

// PLS playlists: every line whose key begins with "File" (any letter case) names a song, the
// entry being everything after the first "=".
class CPlsReader : public CPlaylistReader
{
protected:
    bool ParseLine(std::string_view line, std::string& out) override;
};
