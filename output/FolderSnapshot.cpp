/*
 * Reads a folder's free room, tree and manifest text into one value. Take fills it through Add,
 * which indexes entries by name; the lookups and Reclaimable then work from memory alone.
 */
#include "FolderSnapshot.h"

#include "Manifest.h"
#include "platform/FileSystem.h"

CFolderSnapshot CFolderSnapshot::Take(const std::string& targetDir)
{
    CFolderSnapshot snapshot;
    if (const std::optional<platform::FreeSpace> space = platform::FreeSpaceFor(targetDir)) {
        snapshot.roomKnown = true;
        snapshot.freeBytes = space->bytes;
        // Blocks divides by this, so a reported 0 becomes 1.
        snapshot.blockSize = std::max(1ULL, space->blockSize);
    }
    snapshot.exists = platform::Exists(targetDir);
    if (!snapshot.exists) {
        return snapshot;
    }
    for (Entry& entry : platform::ListTree(targetDir)) {
        snapshot.Add(std::move(entry));
    }
    if (const Entry* manifest = snapshot.Find(CManifest::kFileName);
        manifest != nullptr && manifest->kind == Entry::Kind::kFile) {
        snapshot.manifestText = platform::ReadSmallFile(targetDir + CManifest::kFileName, CManifest::kLargestFile);
    }
    return snapshot;
}

void CFolderSnapshot::Add(Entry entry)
{
    // Must precede the push, which moves the name away; the size is the new entry's index. A
    // duplicate name keeps its first index.
    m_byName.emplace(entry.name, m_entries.size());
    m_entries.push_back(std::move(entry));
}

const CFolderSnapshot::Entry* CFolderSnapshot::Find(const std::string& name) const
{
    const auto found = m_byName.find(name);
    // The pointer leads into the vector, so a later Add may invalidate it.
    return found == m_byName.end() ? nullptr : &m_entries[found->second];
}

const CFolderSnapshot::Entry* CFolderSnapshot::FileAt(const std::string& name) const
{
    const Entry* entry = Find(name);
    return entry != nullptr && entry->kind == Entry::Kind::kFile ? entry : nullptr;
}

unsigned long long CFolderSnapshot::Reclaimable() const
{
    unsigned long long bytes = blockSize; // the folder itself
    for (const Entry& entry : m_entries) {
        if (entry.kind == Entry::Kind::kFolder) {
            bytes += blockSize;
        } else if (entry.ownName) {
            // With 4096-byte blocks, a 5000-byte file adds 8192.
            bytes += Blocks(entry.size);
        }
    }
    return bytes;
}
