#pragma once

#include <string>
#include <unordered_set>
#include <vector>

#include "PlaylistReader.h"
#include "XmlHandler.h"

// The playlists that are XML documents (XSPF, Windows Media, ASX): read with a real XML reader,
// which decodes the file's encoding, references and CDATA; a file that is not well-formed (a raw
// "&", end tags in another letter case, a line before the XML declaration) is read again by the
// lenient scanner, as players read it. The format's subclass sees the elements and collects each
// song's candidates: its locations, of which the first that names a file is the song.
class CXmlPlaylistReader : public CPlaylistReader, protected CXmlHandler
{
protected:
    bool ReadDocument(platform::ReadOnlyFile& file) override;
    bool ParseLine(std::string_view line, std::string& out) override;

    // A song with its candidate entries, best first.
    void AddSong(std::vector<std::string> candidates);

    // Reads another playlist of the same format in place (ASX's references to other playlists);
    // false when it cannot be read, when it was read before (a loop, or a second reference) or
    // when they are nested too deep already.
    bool ReadNested(const std::string& path);

    // Forgets what the handler collected of a document, before it is read again.
    virtual void Restart() { }

    // A format that some programs also write as something other than XML reads such a document
    // here and returns true; false leaves it to the XML readers.
    virtual bool ReadOtherForm(std::string_view /*document*/) { return false; }

private:
    static bool ReadStrictly(const std::string& document, CXmlHandler& handler);
    void Parse(const std::string& document);

    std::vector<std::vector<std::string>> m_collected;
    std::vector<std::string> m_reading;     // the playlists being read, the first outermost, as found on disk
    std::unordered_set<std::string> m_read; // every playlist read in place so far, as found on disk
};
