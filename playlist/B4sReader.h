#pragma once

#include "PlaylistReader.h"

// B4S playlists, read line by line without an XML parser: a line names a song when it holds the
// entry marker; the path is the rest of the line less its last two bytes (the closing quote and
// angle bracket), with hexadecimal character references, "&apos;" and "&amp;" decoded. Paths are
// not completed against the playlist's folder; backslashes become the native separator.
class CB4sReader : public CPlaylistReader
{
protected:
    bool ParseLine(std::string_view line, std::string& out) override;

private:
    // Decodes the "&#x..;" references one distinct reference text per pass, each pass searching
    // from the start again; false when a reference has no ";" after it.
    bool DecodeReferences(std::string& text);

    std::string m_reference; // reused from pass to pass
};
