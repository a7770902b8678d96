#pragma once

#include "PlaylistReader.h"

// PLS playlists: every line whose key begins with "File" (any letter case) names a song, the
// path being everything after the first "=". The value is taken as it stands, not completed
// against the playlist's folder; backslashes become the native separator.
class CPlsReader : public CPlaylistReader
{
protected:
    bool ParseLine(std::string_view line, std::string& out) override;
};
