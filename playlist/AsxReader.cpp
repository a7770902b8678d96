#include "AsxReader.h"

#include "PlaylistEntry.h"
#include "platform/FileSystem.h"

void CAsxReader::StartElement(std::string_view name, const Attributes& attributes)
{
    const std::string* address = Find(attributes, "href");
    if (name == "entry") {
        m_inEntry = true;
        m_references.clear();
    } else if (name == "ref" && m_inEntry && address != nullptr) {
        m_references.push_back(InFolder(*address));
    } else if (name == "entryref" && address != nullptr) {
        // Only a local file: a playlist on a web server would be fetched, which is no copy job's.
        std::string path;
        if (PlaylistEntry::ToPath(InFolder(*address), Folder(), path) && platform::RegularFile(path)) {
            m_folders.push_back(PlaylistEntry::FolderOf(path));
            const bool inEntry = m_inEntry;
            std::vector<std::string> references = std::move(m_references);
            m_inEntry = false;
            ReadNested(path);
            m_inEntry = inEntry;
            m_references = std::move(references);
            m_folders.pop_back();
        }
    }
}

void CAsxReader::EndElement(std::string_view name)
{
    if (name == "entry" && m_inEntry) {
        AddSong(std::move(m_references));
        m_references.clear();
        m_inEntry = false;
    }
}

void CAsxReader::Restart()
{
    m_inEntry = false;
    m_references.clear();
}

// A relative address of a playlist read inside another lies in that playlist's folder.
std::string CAsxReader::InFolder(const std::string& address) const
{
    if (m_folders.empty()) {
        return address;
    }
    std::string path;
    if (!PlaylistEntry::ToPath(address, m_folders.back(), path)) {
        return address; // a stream: it stays one
    }
    return path;
}
