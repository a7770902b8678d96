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
    bool located = false;
    for (const std::string& spelling : spellings) {
        if (isSong(spelling)) {
            found = spelling;
            located = true;
            break;
        }
    }
    located = located || (IsAbsolute(entry) && FindIgnoringCase(entry, found, file))
        || std::any_of(spellings.begin(), spellings.end(),
            [&](const std::string& spelling) {
                return IsAbsolute(spelling) && FindIgnoringCase(spelling, found, file);
            })
        || FindFromAbove(entry, found, file);
    if (located && m_codePage == nullptr && !platform::IsValidUtf8(entry)) {
        LearnCodePage(entry, found);
    }
    return located;
}

// What the playlist wrote of the entry: without the playlist's folder, which completed it.
std::string_view CSongLocator::Written(const std::string& entry) const
{
    const bool completed = entry.size() > m_playlistFolder.size() && entry.starts_with(m_playlistFolder);
    return std::string_view(entry).substr(completed ? m_playlistFolder.size() : 0);
}

// The code page in which the entry's name, read, is the name of the file that was found for it.
void CSongLocator::LearnCodePage(const std::string& entry, const std::string& found)
{
    const std::string_view written = Written(entry);
    const std::string_view name = written.substr(written.find_last_of("/\\") + 1);
    const std::string foundName = platform::LookupKey(found.substr(found.rfind('/') + 1));
    std::vector<const char*> codePages {"CP1252"};
    codePages.insert(codePages.end(), platform::OtherCodePages().begin(), platform::OtherCodePages().end());
    for (const char* codePage : codePages) {
        const std::optional<std::string> read = platform::CodePageToUtf8(name, codePage);
        if (read && platform::LookupKey(PlaylistEntry::TrimBlanks(*read)) == foundName) {
            m_codePage = codePage;
            return;
        }
    }
}

std::string CSongLocator::Readable(const std::string& entry) const
{
    if (m_codePage == nullptr || platform::IsValidUtf8(entry)) {
        return entry;
    }
    const std::string_view written = Written(entry);
    const std::optional<std::string> read = platform::CodePageToUtf8(written, m_codePage);
    return read ? entry.substr(0, entry.size() - written.size()) + *read : entry;
}

// A playlist carried from another machine or device names its songs from a folder that is now
// above it: a music server writes paths relative to its music folder (often the playlist folder's
// parent), a phone writes "/Music/Artist/Song.flac" from its storage's root, which is mounted
// somewhere here. So each folder above the playlist's, nearest first, up to the root of the file
// system the playlist lies on, is tried as the start of the relative entry, or of the absolute one
// without its leading separator (which the playlist's own folder is tried for first), in each of
// the entry's spellings.
bool CSongLocator::FindFromAbove(const std::string& entry, std::string& found, platform::SourceFile& file)
{
    const bool completed = entry.size() > m_playlistFolder.size() && entry.starts_with(m_playlistFolder);
    std::string_view written = std::string_view(entry).substr(completed ? m_playlistFolder.size() : 0);
    if (!completed && !IsAbsolute(entry)) {
        return false; // a Windows drive or share: the path map's matter
    }
    while (!written.empty() && written.front() == '/') {
        written.remove_prefix(1);
    }
    if (written.empty()) {
        return false;
    }
    const std::vector<std::string> forms = FormsOf(written);
    // A playlist at a device's root names its songs from that root ("/CARDS/Albums/Song.mp3"):
    // an absolute entry is tried from the playlist's own folder first.
    if (!completed && FindIn(m_playlistFolder, forms, found, file)) {
        return true;
    }
    for (const std::string& folder : FoldersAbove()) {
        if (FindIn(folder, forms, found, file)) {
            return true;
        }
    }
    return false;
}

// One of the forms of an entry, taken as relative to folder, that names a song.
bool CSongLocator::FindIn(
    const std::string& folder, const std::vector<std::string>& forms, std::string& found, platform::SourceFile& file)
{
    for (const std::string& form : forms) {
        std::string path;
        PlaylistEntry::Complete(form, {}, path);
        path.insert(0, folder);
        if (const auto regular = platform::RegularFile(path)) {
            found = std::move(path);
            file = *regular;
            return true;
        }
        if (FindIgnoringCase(path, found, file)) {
            return true;
        }
    }
    return false;
}

// The folders above the playlist's, nearest first, each ending with "/", up to the root of the
// playlist's file system.
const std::vector<std::string>& CSongLocator::FoldersAbove()
{
    if (m_foldersAbove) {
        return *m_foldersAbove;
    }
    m_foldersAbove.emplace();
    std::string folder = m_playlistFolder;
    while (folder.size() > 1 && !platform::IsMountPoint(folder)) {
        folder.pop_back(); // its separator
        folder.resize(folder.rfind('/') + 1);
        m_foldersAbove->push_back(folder);
    }
    return *m_foldersAbove;
}

// What the playlist wrote, in every spelling the search tries, in that order: as written, without
// surrounding blanks, with its percent escapes decoded, and (for what is no UTF-8) read in
// Windows-1252, then in the other code pages.
std::vector<std::string> CSongLocator::FormsOf(std::string_view written)
{
    std::vector<std::string> forms {std::string(written)};
    AddOnce(forms, std::string(PlaylistEntry::TrimBlanks(written)));
    for (size_t i = 0, count = forms.size(); i < count; ++i) {
        std::string decoded;
        if (forms[i].find('%') != std::string::npos && platform::DecodePercentEscapes(forms[i], decoded)) {
            AddOnce(forms, std::move(decoded));
        }
    }
    std::vector<std::string> foreign;
    for (const std::string& form : forms) {
        if (!platform::IsValidUtf8(form)) {
            foreign.push_back(form);
        }
    }
    for (const std::string& form : foreign) {
        if (auto converted = platform::Windows1252ToUtf8(form)) {
            AddOnce(forms, std::move(*converted));
        }
    }
    for (const char* codePage : platform::OtherCodePages()) {
        for (const std::string& form : foreign) {
            if (auto converted = platform::CodePageToUtf8(form, codePage)) {
                AddOnce(forms, std::move(*converted));
            }
        }
    }
    return forms;
}

// The entry's other spellings, full paths, in the order they are tried; the entry is none of them.
std::vector<std::string> CSongLocator::OtherSpellings(const std::string& entry) const
{
    // Only what the playlist wrote is spelled anew, never the playlist's own folder before it.
    const bool completed = entry.size() > m_playlistFolder.size() && entry.starts_with(m_playlistFolder);
    const std::string_view folder = completed ? std::string_view(m_playlistFolder) : std::string_view();
    const std::vector<std::string> forms = FormsOf(std::string_view(entry).substr(folder.size()));

    std::vector<std::string> spellings;
    for (const std::string& form : forms) {
        std::string path;
        PlaylistEntry::Complete(form, folder, path);
        // Only a path that the playlist wrote whole is mapped, never the playlist's folder.
        if (folder.empty()) {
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
            byFoldedName.emplace(platform::LookupKey(each), &each);
        }
    }
    const auto folded = byFoldedName.find(platform::LookupKey(name));
    return folded == byFoldedName.end() ? nullptr : folded->second;
}
