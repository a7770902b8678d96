#include "DiscSplit.h"

#include <algorithm>

namespace {

constexpr unsigned long long kSector = 2048;

// What an image of no file takes: the system area, the volume descriptors of ISO 9660 and Joliet,
// their path tables and root folders, and Rock Ridge's entries in the root (libisofs makes it 33
// sectors).
constexpr unsigned long long kImageBase = 33 * kSector;

// A directory record of ISO 9660: 33 bytes and the name, padded to an even size.
constexpr unsigned long long kRecord = 34;
// Rock Ridge adds to each record its file's mode and owner (PX), times (TF) and its name as it is
// (NM); what does not fit in a record of at most 255 bytes goes to a continuation area, which a
// continuation entry (CE) points to.
constexpr unsigned long long kRockRidge = 44 + 26 + 5;
constexpr unsigned long long kMostRecord = 255;
constexpr unsigned long long kContinuation = 28;
// Joliet keeps names of up to 64 characters, in UCS-2.
constexpr size_t kJolietLetters = 64;

// The share of a sector that a record of this size takes: records do not cross sectors.
unsigned long long InSectors(unsigned long long record)
{
    const unsigned long long perSector = std::max<unsigned long long>(1, kSector / record);
    return (kSector + perSector - 1) / perSector;
}

std::string FolderOf(const std::string& name)
{
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

std::string_view LastPart(std::string_view name)
{
    const size_t slash = name.rfind('/', name.size() > 1 ? name.size() - 2 : 0);
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

} // namespace

CDiscSplit::CDiscSplit(std::optional<unsigned long long> capacity, int isoLevel)
    : m_capacity(capacity)
    , m_isoLevel(isoLevel)
{ }

// The file's data in whole sectors, and its records in both trees: the ISO 9660 record with Rock
// Ridge's entries (and the continuation beyond 255 bytes), and the Joliet record.
unsigned long long CDiscSplit::FileBytes(const DiscFile& file) const
{
    const unsigned long long letters = LastPart(file.name).size();
    const unsigned long long isoName = std::min<unsigned long long>(letters, m_isoLevel == 1 ? 12 : 31) + 2;
    const unsigned long long iso = kRecord + isoName + kRockRidge + letters;
    const unsigned long long record = std::min(iso, kMostRecord);
    const unsigned long long continuation = iso > kMostRecord ? iso - kMostRecord + kContinuation : 0;
    const unsigned long long joliet = kRecord + 2 * std::min<unsigned long long>(letters, kJolietLetters);
    return (file.bytes + kSector - 1) / kSector * kSector + InSectors(record) + continuation + InSectors(joliet);
}

// A folder takes a record in its parent and entries in the path tables, in both trees, and at
// most a sector in each tree that its records do not fill.
unsigned long long CDiscSplit::FolderBytes(const std::string& folder) const
{
    return FileBytes({folder, {}, 0}) + 8 * (8 + 2 * LastPart(folder).size()) + 2 * kSector;
}

unsigned long long CDiscSplit::Sum(const std::vector<DiscFile>& files, size_t first, size_t last) const
{
    unsigned long long bytes = kImageBase;
    std::string folder;
    for (size_t i = first; i < last; ++i) {
        if (const std::string own = FolderOf(files[i].name); own != folder) {
            folder = own;
            bytes += own.empty() ? 0 : FolderBytes(own);
        }
        bytes += FileBytes(files[i]);
    }
    return bytes;
}

// Where the disc that begins at first ends by the running sum: as many files as fit, at least one.
size_t CDiscSplit::EndOfDisc(const std::vector<DiscFile>& files, size_t first, unsigned long long& bytes) const
{
    bytes = kImageBase;
    std::string folder;
    size_t end = first;
    for (; end < files.size(); ++end) {
        const std::string own = FolderOf(files[end].name);
        const unsigned long long more = FileBytes(files[end]) + (own != folder && !own.empty() ? FolderBytes(own) : 0);
        if (m_capacity && end > first && bytes + more > *m_capacity) {
            break;
        }
        folder = own;
        bytes += more;
    }
    return end;
}

std::vector<DiscPart> CDiscSplit::Estimate(const std::vector<DiscFile>& files) const
{
    std::vector<DiscPart> discs;
    size_t first = 0;
    do {
        DiscPart disc {first, 0, 0, false};
        disc.last = EndOfDisc(files, first, disc.bytes);
        discs.push_back(disc);
        first = disc.last;
    } while (first < files.size());
    return discs;
}

std::vector<DiscPart> CDiscSplit::Confirm(
    const std::vector<DiscFile>& files, const Sizer& sizer, std::optional<size_t>& tooLarge, std::string& reason) const
{
    std::vector<DiscPart> discs;
    size_t first = 0;
    do {
        DiscPart disc {first, 0, 0, true};
        unsigned long long sum = 0;
        disc.last = EndOfDisc(files, first, sum);
        for (;;) {
            const std::optional<unsigned long long> exact = sizer(disc.first, disc.last, reason);
            if (!exact) {
                disc = {disc.first, disc.last, Sum(files, disc.first, disc.last), false};
                break;
            }
            if (*exact == 0) {
                return {};
            }
            disc.bytes = *exact;
            if (!m_capacity || disc.bytes <= *m_capacity) {
                break;
            }
            if (disc.last - disc.first == 1) {
                tooLarge = disc.first;
                reason.clear();
                return {};
            }
            --disc.last; // the sum was short: the last file begins the next disc
        }
        discs.push_back(disc);
        first = disc.last;
    } while (first < files.size());
    return discs;
}
