#pragma once

#include "PlaylistReader.h"

// M3U playlists (and their UTF-8 form, M3U8): every line names a song, but for comments and
// directives, whose first byte after blanks is "#". An HLS manifest (with "#EXT-X-" tags) is a
// stream, which names no songs.
class CM3uReader : public CPlaylistReader
{
protected:
    bool ParseLine(std::string_view line, std::string& out) override;
};
