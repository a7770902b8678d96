#include "AsxReader.h"

#include <algorithm>

#include "PlaylistEntry.h"
#include "platform/FileSystem.h"
#include "platform/TextCompare.h"

namespace {

// The next line of text without its line end ("\r\n" or "\n") and surrounding blanks; text
// moves past it.
std::string_view NextLine(std::string_view& text)
{
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return PlaylistEntry::TrimBlanks(line);
}

} // namespace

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

// "[Reference]" on the first line, then "Ref1=address", "Ref2=address": a song each.
bool CAsxReader::ReadOtherForm(std::string_view document)
{
    if (document.starts_with("\xEF\xBB\xBF")) {
        document.remove_prefix(3);
    }
    if (!platform::EqualsNoCase(NextLine(document), "[Reference]")) {
        return false;
    }
    while (!document.empty()) {
        const std::string_view line = NextLine(document);
        const size_t equals = line.find('=');
        const std::string_view key = PlaylistEntry::TrimBlanks(line.substr(0, std::min(equals, line.size())));
        if (equals == std::string_view::npos || key.size() < 4 || !platform::StartsWithNoCase(key, "ref")
            || key.find_first_not_of("0123456789", 3) != std::string_view::npos) {
            continue;
        }
        const std::string address(PlaylistEntry::TrimBlanks(line.substr(equals + 1)));
        if (!address.empty()) {
            AddSong({InFolder(address)});
        }
    }
    return true;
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
