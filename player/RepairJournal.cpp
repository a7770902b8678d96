#include "RepairJournal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <optional>

#include "platform/DirectoryClearer.h"
#include "platform/FileSystem.h"
#include "platform/TabFields.h"

namespace {

// The journal: a header line, then a place a line: its number, role and folder, between tabs.
constexpr std::string_view kJournalName = "journal";
constexpr std::string_view kHeader = "zobrel-repair\t1";
constexpr size_t kMostBytes = 16 << 20;

constexpr std::string_view kRoleNames[] = {"waiting", "rewritten", "replaced"};

std::optional<int> NumberOf(std::string_view text)
{
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number <= 0) {
        return std::nullopt;
    }
    return number;
}

std::optional<CRepairJournal::Place> ParseLine(std::string_view line)
{
    std::vector<std::string> fields = platform::SplitTabFields(line);
    if (fields.size() != 3) {
        return std::nullopt;
    }
    const std::optional<int> number = NumberOf(fields[0]);
    const auto known = std::find(std::begin(kRoleNames), std::end(kRoleNames), fields[1]);
    const std::string& folder = fields[2];
    if (!number || known == std::end(kRoleNames)) {
        return std::nullopt;
    }
    // A recorded folder leads nowhere outside the folder repaired.
    if (folder.starts_with('/') || ("/" + folder).find("/../") != std::string::npos
        || ("/" + folder).find("/./") != std::string::npos || (!folder.empty() && !folder.ends_with('/'))) {
        return std::nullopt;
    }
    return CRepairJournal::Place {*number, static_cast<CRepairJournal::Role>(known - std::begin(kRoleNames)), folder};
}

} // namespace

// Appended part by part: GCC 12 warns falsely of overlapping copies in a chain of + on strings.
std::string CRepairJournal::Place::Path(const std::string& root) const
{
    std::string path = root;
    path.append(kFolderName).append("/").append(std::to_string(number)).append("/");
    return path;
}

std::string CRepairJournal::FolderPath() const
{
    std::string path = m_root;
    path.append(kFolderName).append("/");
    return path;
}

int CRepairJournal::ProbeName(const std::string& name)
{
    const std::string probes = FolderPath() + ".probe/";
    for (const std::string& folder : {FolderPath(), probes}) {
        if (const int error = platform::MakeFolderIfMissing(folder); error != 0) {
            return error;
        }
    }
    return platform::ProbeName(probes + name);
}

CRepairJournal::CRepairJournal(std::string root)
    : m_root(std::move(root))
{ }

std::vector<CRepairJournal::Place> CRepairJournal::Read(std::vector<std::string>& unrecorded)
{
    m_places.clear();
    const std::string folder = FolderPath();
    if (!platform::IsDirectory(folder)) {
        return {};
    }
    const std::optional<std::string> text = platform::ReadSmallFile(folder + std::string(kJournalName), kMostBytes);
    if (text && text->starts_with(kHeader)) {
        size_t at = text->find('\n');
        while (at != std::string::npos && at + 1 < text->size()) {
            const size_t end = text->find('\n', at + 1);
            const std::string_view line = std::string_view(*text).substr(at + 1, end - at - 1);
            if (std::optional<Place> place = ParseLine(line)) {
                m_places.push_back(std::move(*place));
            }
            at = end;
        }
    }
    for (const Place& place : m_places) {
        m_next = std::max(m_next, place.number + 1);
    }
    for (const std::string& name : platform::ListFolder(folder)) {
        if (name.starts_with('.') || name == kJournalName) {
            continue;
        }
        const std::optional<int> number = NumberOf(name);
        const bool recorded = number && std::any_of(m_places.begin(), m_places.end(), [&](const Place& place) {
            return place.number == *number;
        });
        if (!recorded) {
            unrecorded.push_back(std::string(kFolderName) + '/' + name);
        }
        if (number) {
            m_next = std::max(m_next, *number + 1);
        }
    }
    return m_places;
}

int CRepairJournal::Open(Role role, const std::string& folder, Place& place)
{
    if (const int error = platform::MakeFolderIfMissing(FolderPath()); error != 0) {
        return error;
    }
    place = Place {m_next++, role, folder};
    m_places.push_back(place);
    if (const int error = Write(); error != 0) {
        m_places.pop_back();
        return error;
    }
    return platform::MakeDirectory(place.Path(m_root));
}

int CRepairJournal::Close()
{
    const std::string folder = FolderPath();
    if (!platform::IsDirectory(folder)) {
        return 0;
    }
    for (const Place& place : m_places) {
        if (const int error = platform::RemoveDirectory(place.Path(m_root)); error != 0 && error != ENOENT) {
            return error;
        }
    }
    const int error = platform::RemoveFile(folder + std::string(kJournalName));
    if (error != 0 && error != ENOENT) {
        return error;
    }
    // What a journal's writing left when it was killed (its temporary's hidden folder).
    for (const std::string& name : platform::ListFolder(folder)) {
        if (name.starts_with('.') && platform::IsDirectory(folder + name)) {
            platform::DirectoryClearer::Clear(folder + name);
        }
    }
    m_places.clear();
    return platform::RemoveDirectory(folder);
}

int CRepairJournal::Write() const
{
    std::string text = std::string(kHeader) + '\n';
    for (const Place& place : m_places) {
        text += std::to_string(place.number);
        platform::AppendTabField(text, kRoleNames[static_cast<int>(place.role)]);
        platform::AppendTabField(text, place.folder);
        text += '\n';
    }
    return platform::ReplaceFileDurably(FolderPath() + std::string(kJournalName), text);
}
