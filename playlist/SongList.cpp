#include "SongList.h"

#include <algorithm>
#include <cstring>

namespace {

// Blocks start small, so that a short playlist costs little, and double up to the largest size.
constexpr size_t kFirstBlockSize = 4 << 10;
constexpr size_t kBlockSize = 1 << 20;

} // namespace

void CSongList::Add(std::string_view path)
{
    if (m_blocks.empty() || m_lastBlockCapacity - m_lastBlockUsed < path.size()) {
        // A path longer than a block gets a block of its own size. Blocks are not cleared: every
        // byte read from them was written first.
        const size_t next = m_blocks.empty() ? kFirstBlockSize : std::min(kBlockSize, m_lastBlockCapacity * 2);
        m_lastBlockCapacity = std::max(next, path.size());
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(m_lastBlockCapacity));
        m_lastBlockUsed = 0;
    }
    if (!path.empty()) {
        std::memcpy(m_blocks.back().get() + m_lastBlockUsed, path.data(), path.size());
    }
    m_songs.push_back({static_cast<uint32_t>(m_blocks.size() - 1), static_cast<uint32_t>(m_lastBlockUsed),
        static_cast<uint32_t>(path.size())});
    m_lastBlockUsed += path.size();
}

void CSongList::clear()
{
    m_blocks.clear();
    m_songs.clear();
    m_lastBlockCapacity = 0;
    m_lastBlockUsed = 0;
}

std::string_view CSongList::operator[](size_t index) const
{
    const Song& song = m_songs[index];
    return {m_blocks[song.block].get() + song.offset, song.length};
}

std::vector<std::string> CSongList::ToStrings() const
{
    return std::vector<std::string>(begin(), end());
}
