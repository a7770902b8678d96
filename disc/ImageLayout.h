#pragma once

#include <functional>
#include <vector>

// Where the data of each file stands in an ISO 9660 image, read from the image's own directory
// records as the image library hands out its first bytes: the head of the image (everything before
// the files' data) and each file's extent, without the data ever passing through.
class CImageLayout
{
public:
    struct Extent
    {
        unsigned long long offset = 0;
        unsigned long long size = 0;
    };

    // next fills a buffer with the image's next bytes, whole sectors of them, and says how many
    // (0 or less: no more). The head is read up to limit bytes at most. False where the records
    // lead beyond that, or do not read as ISO 9660.
    bool Read(const std::function<int(unsigned char*, int)>& next, unsigned long long limit);

    const std::vector<unsigned char>& Head() const { return m_head; }
    // The files' extents in the order of their data, each once; empty files left out.
    std::vector<Extent> Extents() const;

private:
    bool Pull(unsigned long long end);
    bool ReadFolder(unsigned long long offset, unsigned long long size, std::vector<Extent>& folders);

    std::function<int(unsigned char*, int)> m_next;
    unsigned long long m_limit = 0;
    std::vector<unsigned char> m_head;
    std::vector<Extent> m_files;
};
