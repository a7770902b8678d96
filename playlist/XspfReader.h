#pragma once

#include <string>
#include <vector>

#include "XmlPlaylistReader.h"

// XSPF playlists: each "track" names its song by one or more "location" elements, addresses read
// against the "xml:base" of the elements around them (on any level) or the playlist's folder; the
// first location that names a file is the song. Writers put raw paths there too (with a "#" or "%"
// that is part of a name), or escape the whole address ("file%3A///..."): an entry is tried as
// written first, then decoded.
class CXspfReader : public CXmlPlaylistReader
{
protected:
    void StartElement(std::string_view name, const Attributes& attributes) override;
    void EndElement(std::string_view name) override;
    void Characters(std::string_view text) override;
    void Restart() override;

private:
    struct Level
    {
        std::string name;
        std::string base; // the base address in force inside the element
    };
    void AddLocation(std::string_view location);

    std::vector<Level> m_levels;
    bool m_inTrack = false;
    bool m_inLocation = false;
    std::string m_text;
    std::vector<std::string> m_candidates;
};
