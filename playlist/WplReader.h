#pragma once

#include "XmlPlaylistReader.h"

// Windows Media playlists (.wpl, and .zpl, the same format): every "media" element in a "seq"
// names a song by its attribute "src".
class CWplReader : public CXmlPlaylistReader
{
protected:
    void StartElement(std::string_view name, const Attributes& attributes) override;
    void EndElement(std::string_view name) override;
    void Characters(std::string_view /*text*/) override { }
    void Restart() override { m_inSequence = 0; }

private:
    int m_inSequence = 0;
};
