#pragma once

#include "PlaylistReader.h"

// B4S playlists, XML in which every song is an "entry" element with its "file:" address in the
// attribute "Playstring". A well-formed file is read as XML, whatever its line layout. Any other
// file is read line by line: a line names a song when it holds the entry marker, the entry being
// the rest of the line less its last two bytes (the closing quote and angle bracket), with
// hexadecimal character references, "&apos;" and "&amp;" decoded.
class CB4sReader : public CPlaylistReader
{
protected:
    bool ReadDocument(platform::ReadOnlyFile& file) override;
    bool ParseLine(std::string_view line, std::string& out) override;

private:
    // Decodes the "&#x..;" references one distinct reference text per pass, each pass searching
    // from the start again; false when a reference has no ";" after it.
    bool DecodeReferences(std::string& text);

    std::string m_reference; // the digits of a reference, reused
    std::string m_decoded;   // the decoded text, reused from line to line
};
