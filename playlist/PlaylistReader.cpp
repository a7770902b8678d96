#include "PlaylistReader.h"

#include <cstring>
#include <memory>

#include "app/JobSettings.h"
#include "platform/ReadOnlyFile.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// With the filter on, only paths whose last three bytes are exactly "mp3" pass.
bool PassesMp3Filter(const std::string& path)
{
    return path.size() >= 3 && path.compare(path.size() - 3, 3, "mp3") == 0;
}

} // namespace

void CPlaylistReader::ReadPlaylist(const std::string& path)
{
    m_strPlaylistPath = path;
    const CJobSettings settings;
    m_songs.clear();

    platform::ReadOnlyFile file(path);
    const auto block = std::make_unique<char[]>(kBlockSize);
    std::string out;
    for (bool firstBlock = true;; firstBlock = false) {
        const size_t n = file.Read(block.get(), kBlockSize);
        if (n == 0) {
            break;
        }
        // A UTF-8 byte-order mark, as some players write, is no part of the first line.
        size_t lineStart = firstBlock && n >= kByteOrderMark.size()
                && std::string_view(block.get(), kByteOrderMark.size()) == kByteOrderMark
            ? kByteOrderMark.size()
            : 0;
        // Most blocks hold no zero byte at all; only those that do are searched line by line.
        const bool blockHasZero = std::memchr(block.get(), '\0', n) != nullptr;
        while (lineStart < n) {
            const void* found = std::memchr(block.get() + lineStart, '\n', n - lineStart);
            if (found == nullptr) {
                break;
            }
            const size_t lineEnd = static_cast<size_t>(static_cast<const char*>(found) - block.get());
            HandleLine({block.get() + lineStart, lineEnd - lineStart}, out, settings.m_bIgnoreNonMp3, blockHasZero);
            lineStart = lineEnd + 1;
        }
        if (n < kBlockSize) {
            // The end of the file: what is left is the last line, as if a line feed followed it.
            if (lineStart < n) {
                HandleLine({block.get() + lineStart, n - lineStart}, out, settings.m_bIgnoreNonMp3, blockHasZero);
            }
            break;
        }
        // A full block that ends inside a line: read that line again at the start of the next
        // block. A line that fills the whole block is passed over, and its rest read as a new line.
        if (lineStart > 0 && lineStart < n) {
            file.SeekBy(-static_cast<long long>(n - lineStart));
        }
    }
}

void CPlaylistReader::HandleLine(std::string_view line, std::string& out, bool ignoreNonMp3, bool mayHoldZero)
{
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    // The format sees the line as a zero-terminated text: a zero byte ends it.
    if (const void* zero = mayHoldZero ? std::memchr(line.data(), '\0', line.size()) : nullptr) {
        line = line.substr(0, static_cast<size_t>(static_cast<const char*>(zero) - line.data()));
    }
    if (ParseLine(line, out) && (!ignoreNonMp3 || PassesMp3Filter(out))) {
        m_songs.push_back(out);
    }
}
