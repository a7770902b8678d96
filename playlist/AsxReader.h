#pragma once

#include <string>
#include <vector>

#include "XmlPlaylistReader.h"

// ASX playlists (.asx, and .wax and .wvx, the same format), element names in any letter case:
// each "entry" is a song, its "ref" elements' "href" addresses the places to play it from, the
// first that names a file winning. An "entryref" names another such playlist, whose entries stand
// in its place; it is followed only to a local file, and only a few levels deep. A file of the
// older reference form ("[Reference]", then "Ref1=address" lines) is read as players read it.
class CAsxReader : public CXmlPlaylistReader
{
protected:
    void StartElement(std::string_view name, const Attributes& attributes) override;
    void EndElement(std::string_view name) override;
    void Characters(std::string_view /*text*/) override { }
    void Restart() override;
    bool ReadOtherForm(std::string_view document) override;

private:
    std::string InFolder(const std::string& address) const;

    bool m_inEntry = false;
    std::vector<std::string> m_references;
    std::vector<std::string> m_folders; // of the playlists being read inside the first one
};
