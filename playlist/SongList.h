#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The song paths of a playlist in playlist order. The bytes of all paths live in a few large
// blocks and each song is a small reference into them, so that reading a playlist of a million
// songs costs no allocation per song and little more memory than its paths' bytes.
class CSongList
{
public:
    void Add(std::string_view path);
    void clear();

    size_t size() const { return m_songs.size(); }
    bool empty() const { return m_songs.empty(); }
    std::string_view operator[](size_t index) const;

    class const_iterator
    {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        const_iterator() = default;
        const_iterator(const CSongList* list, size_t index)
            : m_list(list)
            , m_index(index)
        { }
        std::string_view operator*() const { return (*m_list)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const CSongList* m_list = nullptr;
        size_t m_index = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    // Copies of the paths, for callers that keep them apart from the list.
    std::vector<std::string> ToStrings() const;

private:
    struct Song
    {
        uint32_t block;
        uint32_t offset;
        uint32_t length; // a path longer than 4 GiB is no path
    };

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_lastBlockCapacity = 0;
    size_t m_lastBlockUsed = 0;
    std::deque<Song> m_songs; // grows in small blocks, never moved as a whole
};
