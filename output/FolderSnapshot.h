#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FolderTree.h"

// What an output folder holds when a job plans, read once before anything changes: every entry
// below it (never through a link), the manifest that an earlier job left there, and the room its
// file system has left. The plan is made from this value alone, so tests make one in memory.
class CFolderSnapshot
{
public:
    using Entry = platform::TreeEntry;

    // The folder as it stands; targetDir ends with a separator.
    static CFolderSnapshot Take(const std::string& targetDir);

    bool exists = false;
    std::optional<std::string> manifestText; // the earlier job's manifest, as it stands
    bool roomKnown = false;                  // the file system told its free room
    unsigned long long freeBytes = 0;
    unsigned long long blockSize = 1;

    // Adds an entry (tests); the folders of its name must have been added first.
    void Add(Entry entry);
    const std::vector<Entry>& Entries() const { return m_entries; }
    // The entry of that relative name; null when there is none.
    const Entry* Find(const std::string& name) const;

    // The regular file at the name; null when there is none. A snapshot holds nothing below a link,
    // so a name that leads through one to elsewhere finds nothing.
    const Entry* FileAt(const std::string& name) const;

    // Whole blocks of the file system for bytes.
    unsigned long long Blocks(unsigned long long bytes) const
    {
        return (bytes + blockSize - 1) / blockSize * blockSize;
    }
    // The room that erasing the whole folder gives back.
    unsigned long long Reclaimable() const;

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::string, size_t> m_byName;
};
