#pragma once

#include <string>

#include "PlaylistReader.h"

// M3U playlists (and their UTF-8 form, M3U8): every line that is no comment and no web address
// names a song. A relative path is completed against the playlist's own folder; backslashes of
// playlists written on Windows become the native separator; a "file://" address becomes the local
// path it names.
class CM3uReader : public CPlaylistReader
{
protected:
    bool ParseLine(std::string_view line, std::string& out) override;

private:
    bool m_bPathSplit = false;
    std::string m_szDrive;
    std::string m_szDir;
    std::string m_szFname;
    std::string m_szExt;
    std::string m_decodedUrl;   // reused from line to line
};
