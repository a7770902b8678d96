#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Turns one playlist file into the song list: reads the file in fixed blocks, cuts them into
// lines, lets the format's ParseLine pick the song path out of each line, filters the paths by the
// "ignore non mp3" setting and keeps those that pass, in file order. One subclass per format.
class CPlaylistReader
{
public:
    // Lines are seen whole only when they and their line feed fit into one block.
    static constexpr size_t kBlockSize = 102400;

    CPlaylistReader() = default;
    virtual ~CPlaylistReader() = default;
    CPlaylistReader(const CPlaylistReader&) = delete;
    CPlaylistReader& operator=(const CPlaylistReader&) = delete;

    // Reads the playlist into the song list. Throws platform::FileError when the file cannot be
    // opened or read; the song list then holds what was collected before the failure.
    void ReadPlaylist(const std::string& path);

    const std::vector<std::string>& GetSongs() const { return m_songs; }

protected:
    // Writes the song path of one line (without its line break) into out and returns true, or
    // returns false when the line names no song. out is reused from line to line.
    virtual bool ParseLine(std::string_view line, std::string& out) = 0;

    std::string m_strPlaylistPath;

private:
    void HandleLine(std::string_view line, std::string& out, bool ignoreNonMp3, bool mayHoldZero);

    std::vector<std::string> m_songs;
};
