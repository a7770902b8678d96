#include "SongLocator.h"

#include <algorithm>

#include "PlaylistEntry.h"
#include "platform/FileSystem.h"
#include "platform/TextEncoding.h"

namespace {

bool IsAbsolute(const std::string& path)
{
    return !path.empty() && path.front() == '/';
}

void AddOnce(std::vector<std::string>& list, std::string item)
{
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(std::move(item));
    }
}

} // namespace

CSongLocator::CSongLocator(std::string playlistFolder, CPathMap pathMap)
    : m_playlistFolder(std::move(playlistFolder))
    , m_pathMap(std::move(pathMap))
{ }

bool CSongLocator::Locate(const std::string& entry, std::string& found, platform::SourceFile& file)
{
    // A regular file, or a link to one, at a path that is no relative one.
    const auto isSong = [&file](const std::string& path) {
        const auto regular = IsAbsolute(path) ? platform::RegularFile(path) : std::nullopt;
        file = regular.value_or(platform::SourceFile());
        return regular.has_value();
    };
    if (isSong(entry)) {
        found = entry;
        return true;
    }
    const std::vector<std::string> spellings = OtherSpellings(entry);
    for (const std::string& spelling : spellings) {
        if (isSong(spelling)) {
            found = spelling;
            return true;
        }
    }
    if (IsAbsolute(entry) && FindIgnoringCase(entry, found, file)) {
        return true;
    }
    return std::any_of(spellings.begin(), spellings.end(),
        [&](const std::string& spelling) { return IsAbsolute(spelling) && FindIgnoringCase(spelling, found, file); });
}

// The entry's other spellings, full paths, in the order they are tried; the entry is none of them.
std::vector<std::string> CSongLocator::OtherSpellings(const std::string& entry) const
{
    // Only what the playlist wrote is spelled anew, never the playlist's own folder before it.
    const bool completed = entry.size() > m_playlistFolder.size() && entry.starts_with(m_playlistFolder);
    const std::string_view folder = completed ? std::string_view(m_playlistFolder) : std::string_view();
    const std::string_view written = std::string_view(entry).substr(folder.size());

    std::vector<std::string> forms {std::string(written)};
    AddOnce(forms, std::string(PlaylistEntry::TrimBlanks(written)));
    for (size_t i = 0, count = forms.size(); i < count; ++i) {
        std::string decoded;
        if (forms[i].find('%') != std::string::npos && platform::DecodePercentEscapes(forms[i], decoded)) {
            AddOnce(forms, std::move(decoded));
        }
    }
    for (size_t i = 0, count = forms.size(); i < count; ++i) {
        if (!platform::IsValidUtf8(forms[i])) {
            if (auto converted = platform::Windows1252ToUtf8(forms[i])) {
                AddOnce(forms, std::move(*converted));
            }
        }
    }

    std::vector<std::string> spellings;
    for (const std::string& form : forms) {
        std::string path;
        PlaylistEntry::Complete(form, folder, path);
        if (PlaylistEntry::IsWindowsDrivePath(path) || PlaylistEntry::IsNetworkPath(path)) {
            if (auto mapped = m_pathMap.Apply(path)) {
                AddOnce(spellings, std::move(*mapped));
            }
        }
        AddOnce(spellings, std::move(path));
    }
    std::erase(spellings, entry);
    return spellings;
}

bool CSongLocator::FindIgnoringCase(const std::string& path, std::string& found, platform::SourceFile& file)
{
    const size_t slash = path.rfind('/');
    const std::string name = path.substr(slash + 1);
    if (name.empty()) {
        return false;
    }
    const std::optional<std::string> folder = FolderOnDisk(path.substr(0, slash + 1));
    if (!folder) {
        return false;
    }
    const std::string* match = NamesIn(*folder).Find(name);
    const auto regular = match == nullptr ? std::nullopt : platform::RegularFile(*folder + *match);
    if (!regular) {
        return false;
    }
    found = *folder + *match;
    file = *regular;
    return true;
}

// The folder, written with a separator at its end, as it is spelled on the disk; looked up once.
std::optional<std::string> CSongLocator::FolderOnDisk(const std::string& folder)
{
    if (const auto known = m_foldersOnDisk.find(folder); known != m_foldersOnDisk.end()) {
        return known->second;
    }
    std::string_view trimmed = folder;
    while (!trimmed.empty() && trimmed.back() == '/') {
        trimmed.remove_suffix(1);
    }
    std::optional<std::string> onDisk;
    if (trimmed.empty()) {
        onDisk = "/";
    } else {
        const size_t slash = trimmed.rfind('/');
        const std::string name(trimmed.substr(slash + 1));
        if (const std::optional<std::string> parent = FolderOnDisk(std::string(trimmed.substr(0, slash + 1)))) {
            if (name == "." || name == "..") {
                onDisk = *parent + name + "/";
            } else if (const std::string* match = NamesIn(*parent).Find(name);
                       match != nullptr && platform::IsDirectory(*parent + *match)) {
                onDisk = *parent + *match + "/";
            }
        }
    }
    m_foldersOnDisk.emplace(folder, onDisk);
    return onDisk;
}

CSongLocator::FolderNames& CSongLocator::NamesIn(const std::string& folder)
{
    const auto [at, added] = m_folderNames.try_emplace(folder);
    if (added) {
        at->second.sorted = platform::ListFolder(folder);
        std::sort(at->second.sorted.begin(), at->second.sorted.end());
    }
    return at->second;
}

const std::string* CSongLocator::FolderNames::Find(const std::string& name)
{
    if (const auto same = std::lower_bound(sorted.begin(), sorted.end(), name); same != sorted.end() && *same == name) {
        return &*same;
    }
    if (byFoldedName.empty()) {
        for (const std::string& each : sorted) {
            byFoldedName.emplace(platform::FoldCase(each), &each);
        }
    }
    const auto folded = byFoldedName.find(platform::FoldCase(name));
    return folded == byFoldedName.end() ? nullptr : folded->second;
}
