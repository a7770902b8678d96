#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "SongList.h"

class CPlaylistText;
namespace platform {
class ReadOnlyFile;
}

// Turns one playlist file into the song list: reads the file in fixed blocks, cuts them into
// lines, lets the format's ParseLine cut the entry out of each line, turns each entry into the
// path it names (PlaylistEntry), filters the paths by the "ignore non mp3" setting (unless songs
// are converted, which the job then sorts by content) and keeps those that pass, in file order.
// One subclass per format.
class CPlaylistReader
{
public:
    // Lines are seen whole only when they and their line end fit into one block.
    static constexpr size_t kBlockSize = 102400;
    // The songs a playlist gives at most (some 5 TB of music): more are left out, so that a few
    // small files that name each other cannot fill the memory.
    static constexpr size_t kMostSongs = 1'000'000;

    CPlaylistReader() = default;
    virtual ~CPlaylistReader() = default;
    CPlaylistReader(const CPlaylistReader&) = delete;
    CPlaylistReader& operator=(const CPlaylistReader&) = delete;

    // Reads the playlist into the song list, with ignoreNonMp3 only the songs whose names end in
    // mp3. Throws platform::FileError when the file cannot be opened or read; the song list then
    // holds what was collected before the failure.
    void ReadPlaylist(const std::string& path, bool ignoreNonMp3);

    const CSongList& GetSongs() const { return m_songs; }

    // True when the file is a stream's manifest rather than a list of songs: it then has none.
    bool IsStream() const { return m_stream; }

    // True when the path's name ends in "mp3": what the "ignore non mp3" filter lets through.
    static bool PassesMp3Filter(std::string_view path);

    // The paths that the "ignore non mp3" filter left out, in file order, so that the job can
    // name them.
    const std::vector<std::string>& GetLeftOut() const { return m_leftOut; }

    // True when the playlist named more than kMostSongs songs: only the first were taken.
    bool IsCapped() const { return m_capped; }

protected:
    // Writes the entry of one line (without its line end) into out and returns true, or returns
    // false when the line holds none. out is reused from line to line.
    virtual bool ParseLine(std::string_view line, std::string& out) = 0;

    // A format that is a document rather than lines reads the whole file here, from its start,
    // handing every entry to AddEntry, and returns true. False when the file is no such document:
    // nothing was added, and the file is read line by line instead.
    virtual bool ReadDocument(platform::ReadOnlyFile& file);

    // Turns one entry into the path it names and keeps it when it passes the filter.
    void AddEntry(std::string_view entry);

    // One song named by several entries, best first (a track's locations): the first that names a
    // file, else the first that names a path at all.
    void AddFirstFile(const std::vector<std::string>& candidates);

    // The playlist's folder, ending with a separator, against which relative entries are read.
    const std::string& Folder() const { return m_folder; }

    // Says that the file turned out to be a stream's manifest.
    void MarkStream() { m_stream = true; }

    std::string m_strPlaylistPath;

private:
    void ReadLines(CPlaylistText& text);
    void HandleLine(std::string_view line, std::string& out, bool mayHoldZero);
    void AddPath(const std::string& path);

    CSongList m_songs;
    std::vector<std::string> m_leftOut;
    std::string m_folder; // the playlist's folder, for relative entries
    bool m_bIgnoreNonMp3 = true;
    bool m_capped = false;
    bool m_stream = false;
    std::string m_path; // reused from entry to entry
};
