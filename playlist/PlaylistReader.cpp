#include "PlaylistReader.h"

#include <cstring>
#include <memory>
#include <optional>

#include "PlaylistEntry.h"
#include "PlaylistText.h"
#include "platform/FileSystem.h"
#include "platform/ReadOnlyFile.h"
#include "platform/TextCompare.h"

namespace {

// The line end of the whole file, chosen from its first block: a line feed, or a carriage return
// for files that hold no line feed at all (old Mac exports).
char ChooseLineEnd(const char* block, size_t size)
{
    if (std::memchr(block, '\n', size) == nullptr && std::memchr(block, '\r', size) != nullptr) {
        return '\r';
    }
    return '\n';
}

} // namespace

// Only paths whose last three bytes are "mp3", in any letter case, pass: "01 TRACK.MP3" is an mp3
// file on every system that playlists come from. Blanks after the name do not count, since the
// search for the song passes over them too.
bool CPlaylistReader::PassesMp3Filter(std::string_view path)
{
    path = path.substr(0, path.find_last_not_of(" \t") + 1);
    return path.size() >= 3 && platform::EqualsNoCase(path.substr(path.size() - 3), "mp3");
}

void CPlaylistReader::ReadPlaylist(const std::string& path, bool ignoreNonMp3)
{
    m_strPlaylistPath = path;
    m_bIgnoreNonMp3 = ignoreNonMp3;
    m_songs.clear();
    m_leftOut.clear();
    m_stream = false;
    m_folder = PlaylistEntry::FolderOf(platform::AbsolutePath(path));

    platform::ReadOnlyFile file(path);
    if (!ReadDocument(file)) {
        file.Rewind();
        CPlaylistText text(file);
        ReadLines(text);
    }
    if (m_stream) {
        // Its entries are pieces of a broadcast, or other lists of them: no songs, none missing.
        m_songs.clear();
        m_leftOut.clear();
    }
}

bool CPlaylistReader::ReadDocument(platform::ReadOnlyFile& /*file*/)
{
    return false;
}

// The block holds the unfinished line of the previous block at its start, then new text, so that
// every line that fits into a block is seen whole, once.
void CPlaylistReader::ReadLines(CPlaylistText& text)
{
    const auto block = std::make_unique<char[]>(kBlockSize);
    char* const data = block.get();
    std::string out;
    char lineEnd = '\n';
    size_t size = 0;
    bool passingOver = false; // inside a line longer than a block
    for (bool firstBlock = true;; firstBlock = false) {
        size += text.Read(data + size, kBlockSize - size);
        const bool atEnd = size < kBlockSize;
        if (firstBlock) {
            lineEnd = ChooseLineEnd(data, size);
        }
        // Most blocks hold no zero byte at all; only those that do are searched line by line.
        const bool blockHasZero = std::memchr(data, '\0', size) != nullptr;
        size_t lineStart = 0;
        while (lineStart < size) {
            const void* found = std::memchr(data + lineStart, lineEnd, size - lineStart);
            if (found == nullptr) {
                break;
            }
            const size_t end = static_cast<size_t>(static_cast<const char*>(found) - data);
            if (!passingOver) {
                HandleLine({data + lineStart, end - lineStart}, out, blockHasZero);
            }
            passingOver = false;
            lineStart = end + 1;
        }
        if (atEnd) {
            // What is left is the last line, as if a line end followed it.
            if (lineStart < size && !passingOver) {
                HandleLine({data + lineStart, size - lineStart}, out, blockHasZero);
            }
            return;
        }
        if (lineStart == 0) {
            // A line longer than a block names no song: it is passed over up to its line end.
            passingOver = true;
            size = 0;
            continue;
        }
        std::memmove(data, data + lineStart, size - lineStart);
        size -= lineStart;
    }
}

void CPlaylistReader::HandleLine(std::string_view line, std::string& out, bool mayHoldZero)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // The format sees the line as a zero-terminated text: a zero byte ends it.
    if (const void* zero = mayHoldZero ? std::memchr(line.data(), '\0', line.size()) : nullptr) {
        line = line.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - line.data()));
    }
    if (ParseLine(line, out)) {
        AddEntry(out);
    }
}

void CPlaylistReader::AddEntry(std::string_view entry)
{
    if (PlaylistEntry::ToPath(entry, m_folder, m_path)) {
        AddPath(m_path);
    }
}

void CPlaylistReader::AddFirstFile(const std::vector<std::string>& candidates)
{
    if (candidates.size() == 1) {
        AddEntry(candidates.front());
        return;
    }
    std::optional<std::string> first;
    for (const std::string& candidate : candidates) {
        if (!PlaylistEntry::ToPath(candidate, m_folder, m_path)) {
            continue;
        }
        if (platform::RegularFile(m_path)) {
            AddPath(m_path);
            return;
        }
        if (!first) {
            first = m_path;
        }
    }
    if (first) {
        AddPath(*first);
    }
}

void CPlaylistReader::AddPath(const std::string& path)
{
    if (m_songs.size() + m_leftOut.size() >= kMostSongs) {
        m_capped = true;
        return;
    }
    if (!m_bIgnoreNonMp3 || PassesMp3Filter(path)) {
        m_songs.Add(path);
    } else {
        m_leftOut.push_back(path);
    }
}
