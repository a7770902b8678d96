#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// One file of a disc: its name in the image ("Folder/01 Song.mp3"), where its bytes are, and how
// many they are.
struct DiscFile
{
    std::string name;
    std::string path;
    unsigned long long bytes = 0;
};

// The files [first, last) on one disc, and the size of its image: exact where the image library
// computed it, else as the running sum makes it.
struct DiscPart
{
    size_t first = 0;
    size_t last = 0;
    unsigned long long bytes = 0;
    bool exact = false;
};

// How the files of a playlist are split over discs of one size in playlist order. Each disc's size
// follows from its files' sizes in whole sectors and the records that ISO 9660, Joliet and Rock
// Ridge add for each file and folder, as a running sum, so that a playlist is planned in one pass;
// the image library's exact size then confirms each disc once, and where the sum was short the last
// file moves on to the next disc.
class CDiscSplit
{
public:
    // The exact size of the image of the files [first, last), as the image library computes it; 0
    // when it fails (the reason says why), nothing where it cannot know yet (a file not yet made).
    using Sizer = std::function<std::optional<unsigned long long>(size_t first, size_t last, std::string& reason)>;

    // capacity: what a disc holds, in bytes; none: one image of every file. isoLevel: 1 (8.3 names)
    // or 2 (up to 31 characters), which the records' size follows.
    CDiscSplit(std::optional<unsigned long long> capacity, int isoLevel);

    // The discs as the running sum splits the files, none confirmed.
    std::vector<DiscPart> Estimate(const std::vector<DiscFile>& files) const;

    // The discs, each confirmed by sizer once (and again only where a file had to move on); a disc
    // that the sizer cannot know yet keeps the running sum. Empty when a file alone is larger than
    // a disc (tooLarge: its index) or the sizer failed (reason).
    std::vector<DiscPart> Confirm(const std::vector<DiscFile>& files, const Sizer& sizer,
        std::optional<size_t>& tooLarge, std::string& reason) const;

    // What the image of these files takes by the running sum, and what a file takes in it.
    unsigned long long Sum(const std::vector<DiscFile>& files, size_t first, size_t last) const;
    unsigned long long FileBytes(const DiscFile& file) const;

private:
    size_t EndOfDisc(const std::vector<DiscFile>& files, size_t first, unsigned long long& bytes) const;
    unsigned long long FolderBytes(const std::string& folder) const;

    std::optional<unsigned long long> m_capacity;
    int m_isoLevel;
};
