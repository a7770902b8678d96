/*
 * Finds where the files' data lies in an ISO 9660 image by reading only its beginning from a
 * callback. Read checks the primary volume descriptor, then walks the folders from the root
 * record, while ReadFolder collects file extents and queues subfolders. Pull extends m_head on
 * demand; as m_head starts at the image's first byte, offsets in the image index it directly.
 */
#include "ImageLayout.h"

#include <algorithm>
#include <set>
#include <string_view>

namespace {

constexpr unsigned long long kSector = 2048;
constexpr unsigned long long kVolumeDescriptor = 16 * kSector;
constexpr unsigned long long kRootRecord = 156; // in the primary volume descriptor
constexpr unsigned long long kRecordHead = 33;  // a directory record before its name

unsigned long long LittleEndian32(const unsigned char* bytes)
{
    // The top byte is widened before the shift, so values from 0x80000000 up stay positive.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<unsigned long long>(bytes[3]) << 24);
}

} // namespace

// Makes at least the first end bytes available, fetching up to 64 sectors at a time but nothing
// beyond the limit. Growing m_head can move it, so pointers into it do not outlast a call.
bool CImageLayout::Pull(unsigned long long end)
{
    if (end > m_limit) {
        return false;
    }
    while (m_head.size() < end) {
        const size_t at = m_head.size();
        const auto wanted = static_cast<int>(std::min<unsigned long long>(64 * kSector, m_limit - at));
        m_head.resize(at + static_cast<size_t>(wanted));
        const int got = m_next(m_head.data() + at, wanted);
        if (got != wanted) {
            return false;
        }
    }
    return true;
}

bool CImageLayout::Read(const std::function<int(unsigned char*, int)>& next, unsigned long long limit)
{
    m_next = next;
    // Rounded down to whole sectors: 5000 becomes 4096.
    m_limit = limit / kSector * kSector;
    m_head.clear();
    m_files.clear();
    if (!Pull(kVolumeDescriptor + kSector)) {
        return false;
    }
    const unsigned char* primary = m_head.data() + kVolumeDescriptor;
    if (primary[0] != 1 || std::string_view(reinterpret_cast<const char*>(primary) + 1, 5) != "CD001") {
        return false;
    }
    const unsigned char* root = primary + kRootRecord;
    std::vector<Extent> folders {{LittleEndian32(root + 2) * kSector, LittleEndian32(root + 10)}};
    std::set<unsigned long long> read;
    while (!folders.empty()) {
        // Copied, because ReadFolder appends to the same vector.
        const Extent folder = folders.back();
        folders.pop_back();
        // A folder already read is skipped, so records that point back at a parent cannot keep the
        // loop going.
        if (read.insert(folder.offset).second && !ReadFolder(folder.offset, folder.size, folders)) {
            return false;
        }
    }
    // Everything before the first file's data is the head.
    return Pull(m_limit);
}

// The records of one folder: its files' extents, and its subfolders to read next. Records do not
// cross sectors: a zero length ends a sector's records.
bool CImageLayout::ReadFolder(unsigned long long offset, unsigned long long size, std::vector<Extent>& folders)
{
    if (!Pull(offset + size)) {
        return false;
    }
    for (unsigned long long at = offset; at < offset + size;) {
        const unsigned long long length = m_head[at];
        if (length == 0) {
            // Goes to the next sector's start: from 50000 to 51200. Folders begin on a sector, so
            // the image offset can be used for this.
            at = (at / kSector + 1) * kSector;
            continue;
        }
        // A record needs its head and at least one byte of name, which also makes record[33] below
        // readable.
        if (length < kRecordHead + 1 || at + length > offset + size) {
            return false;
        }
        const unsigned char* record = m_head.data() + at;
        const unsigned char flags = record[25];
        const bool itself = record[32] == 1 && record[33] <= 1; // "." and ".."
        const Extent extent {LittleEndian32(record + 2) * kSector, LittleEndian32(record + 10)};
        if ((flags & 0x80) != 0) {
            return false; // a file in several extents
        }
        if (!itself) {
            ((flags & 0x02) != 0 ? folders : m_files).push_back(extent);
        }
        at += length;
    }
    return true;
}

std::vector<CImageLayout::Extent> CImageLayout::Extents() const
{
    std::vector<Extent> extents;
    for (const Extent& file : m_files) {
        // Empty files are dropped before duplicates, or one could be kept in place of a file with
        // data at the same offset.
        if (file.size > 0) {
            extents.push_back(file);
        }
    }
    std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.offset < b.offset; });
    // Files that share their data count once; unique compares only neighbours and so needs the
    // sort.
    extents.erase(std::unique(extents.begin(), extents.end(),
                      [](const Extent& a, const Extent& b) { return a.offset == b.offset; }),
        extents.end());
    return extents;
}
