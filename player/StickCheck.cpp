#include "StickCheck.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "RepairJournal.h"
#include "media/SongConverter.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "platform/TextEncoding.h"

namespace {

using Kind = StickFinding::Kind;

// Songs in formats other than MP3, by the names players go by.
bool IsOtherAudio(std::string_view name)
{
    static constexpr std::string_view kExtensions[] = {".flac", ".ogg", ".oga", ".opus", ".m4a", ".m4b", ".mp4", ".aac",
        ".wav", ".aif", ".aiff", ".wv", ".ape", ".wma", ".mpc", ".tta", ".dsf", ".mka", ".mp2"};
    const std::string folded = platform::FoldCase(name);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
        [&folded](std::string_view extension) { return folded.ends_with(extension); });
}

bool IsMp3(std::string_view name)
{
    return platform::FoldCase(name).ends_with(".mp3");
}

std::string FolderOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash);
}

std::string NameOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? relative : relative.substr(slash + 1);
}

// Hidden entries (Zobrel's list of what it made, a system's own files) are no player's business.
bool IsHidden(const std::string& relative)
{
    return relative.starts_with('.') || relative.find("/.") != std::string::npos;
}

// Each folder's entries in the order the file system lists them (on FAT, the order of its entries).
std::map<std::string, std::vector<platform::TreeEntry>> ByFolder(const std::vector<platform::TreeEntry>& tree)
{
    std::map<std::string, std::vector<platform::TreeEntry>> folders;
    folders[""];
    for (const platform::TreeEntry& entry : tree) {
        if (IsHidden(entry.name)) {
            continue;
        }
        folders[FolderOf(entry.name)].push_back(entry);
        if (entry.kind == platform::TreeEntry::Kind::kFolder) {
            folders[entry.name];
        }
    }
    return folders;
}

// The hidden folder where a repair left the file waiting, or nothing: this repair's folder, whose
// numbered places hold the files, or that of earlier versions, which held them itself.
std::optional<std::string> WaitingFolderOf(const std::string& relative)
{
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
        end = relative.find('/', start);
        const std::string_view part = std::string_view(relative).substr(start, end - start);
        const bool placed = part == CRepairJournal::kFolderName && end != std::string::npos
            && relative.find('/', end + 1) != std::string::npos;
        if (placed || (part == ".zobrel-order" && end != std::string::npos)) {
            return relative.substr(0, end);
        }
    }
    return std::nullopt;
}

} // namespace

bool CStickCheck::InOrder(const std::string& relative) const
{
    std::vector<std::string> names = platform::ListFolder(m_folder + relative);
    std::erase_if(names, [](const std::string& name) { return name.starts_with('.'); });
    return std::is_sorted(names.begin(), names.end(), InNameOrder);
}

bool CStickCheck::InNameOrder(const std::string& a, const std::string& b)
{
    const std::string foldedA = platform::FoldCase(a);
    const std::string foldedB = platform::FoldCase(b);
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

std::string StickFinding::Text() const
{
    const std::string counted = std::to_string(count);
    const std::string most = std::to_string(limit);
    switch (kind) {
    case Kind::kFolderFull:
        return "holds " + counted + " files; the player takes " + most + " a folder";
    case Kind::kTooManyFiles:
        return "holds " + counted + " files in all; the player takes " + most;
    case Kind::kTooManyFolders:
        return "holds " + counted + " folders in all; the player takes " + most;
    case Kind::kTooDeep:
        return "lies " + counted + " folders deep; the player reads " + most;
    case Kind::kNameRefused:
        return limit > 0 ? "a name longer than the player takes (" + most + ") or of letters it refuses"
                         : "a name of letters the player refuses";
    case Kind::kNotMp3:
        return "not an MP3; the player plays MP3 alone";
    case Kind::kTagsToRewrite:
        return count == 4 ? "tagged ID3v2.4, or without ID3v1; the player reads ID3v2.3 and ID3v1"
                          : "without the tags the player reads";
    case Kind::kCoverToRewrite:
        return "its cover is progressive or larger than " + most + " pixels";
    case Kind::kOutOfOrder:
        return "its entries do not stand in name order, which players play them in";
    case Kind::kRateTooHigh:
        return "plays at " + counted + " Hz; the player takes at most " + most;
    case Kind::kBitrateTooHigh:
        return "has " + counted + " kbps; the player takes at most " + most;
    case Kind::kWaiting:
        return counted + (count == 1 ? " file waits" : " files wait")
            + " here where a repair that did not end left them; a repair puts them back";
    }
    return {};
}

CStickCheck::CStickCheck(std::string folder, PlayerProfile profile, const media::SongConverter* converter)
    : m_folder(std::move(folder))
    , m_profile(std::move(profile))
    , m_converter(converter)
{
    if (m_folder.empty() || m_folder.back() != '/') {
        m_folder += '/';
    }
}

std::vector<StickFinding> CStickCheck::Check() const
{
    std::vector<StickFinding> findings;
    const std::vector<platform::TreeEntry> tree = platform::ListTree(m_folder);
    const std::map<std::string, std::vector<platform::TreeEntry>> folders = ByFolder(tree);
    const platform::NamePolicy fileSystem = platform::NamePolicy::ForFolder(m_folder);
    const platform::NamePolicy names = m_profile.Names(fileSystem);
    const int levels = platform::LevelsBelowMount(m_folder);
    long long files = 0;
    for (const auto& [folder, entries] : folders) {
        long long inFolder = 0;
        std::vector<std::string> order;
        for (const platform::TreeEntry& entry : entries) {
            const std::string name = NameOf(entry.name);
            order.push_back(name);
            const platform::PathParts::View parts = platform::PathParts::SplitView(name);
            const bool isFolder = entry.kind == platform::TreeEntry::Kind::kFolder;
            if (names.Accept(isFolder ? name : std::string(parts.fname), {}, isFolder ? "" : parts.ext) != name) {
                findings.push_back({Kind::kNameRefused, entry.name, 0, m_profile.nameLength});
            }
            if (entry.kind != platform::TreeEntry::Kind::kFile) {
                continue;
            }
            ++inFolder;
            const int depth = levels + static_cast<int>(std::count(entry.name.begin(), entry.name.end(), '/'));
            if (m_profile.depth > 0 && depth > m_profile.depth) {
                findings.push_back({Kind::kTooDeep, entry.name, depth, m_profile.depth});
            }
            if (m_profile.mp3Only && IsOtherAudio(name)) {
                findings.push_back({Kind::kNotMp3, entry.name});
            }
            const bool limitsAudio = m_profile.highestRate > 0 || m_profile.highestKbps > 0;
            if (m_converter != nullptr && IsMp3(name)
                && (m_profile.tags != PlayerProfile::Tags::kAsTheyCome || limitsAudio)) {
                const media::TagFacts facts = m_converter->Tags(m_folder + entry.name);
                if (m_profile.highestRate > 0 && facts.sampleRate > m_profile.highestRate) {
                    findings.push_back({Kind::kRateTooHigh, entry.name, facts.sampleRate, m_profile.highestRate});
                }
                if (m_profile.highestKbps > 0 && facts.kbps > m_profile.highestKbps) {
                    findings.push_back({Kind::kBitrateTooHigh, entry.name, facts.kbps, m_profile.highestKbps});
                }
                const bool wantsV2 = m_profile.tags == PlayerProfile::Tags::kId3v23;
                if (m_profile.tags == PlayerProfile::Tags::kAsTheyCome) {
                    continue;
                }
                if (!facts.id3v1 || (wantsV2 && facts.id3v2Version != 3)) {
                    findings.push_back({Kind::kTagsToRewrite, entry.name, facts.id3v2Version});
                } else if (wantsV2 && facts.coverWidth > 0
                    && (!facts.coverBaseline
                        || (m_profile.coverPixels > 0
                            && std::max(facts.coverWidth, facts.coverHeight) > m_profile.coverPixels))) {
                    findings.push_back({Kind::kCoverToRewrite, entry.name, 0, m_profile.coverPixels});
                }
            }
        }
        files += inFolder;
        if (m_profile.filesPerFolder > 0 && inFolder > m_profile.filesPerFolder) {
            findings.push_back({Kind::kFolderFull, folder, inFolder, m_profile.filesPerFolder});
        }
        if (fileSystem.IsFat() && !std::is_sorted(order.begin(), order.end(), InNameOrder)) {
            findings.push_back({Kind::kOutOfOrder, folder});
        }
    }
    std::map<std::string, long long> waiting;
    for (const platform::TreeEntry& entry : tree) {
        if (entry.kind == platform::TreeEntry::Kind::kFolder) {
            continue;
        }
        if (const std::optional<std::string> folder = WaitingFolderOf(entry.name)) {
            ++waiting[*folder];
        }
    }
    for (const auto& [folder, count] : waiting) {
        findings.push_back({Kind::kWaiting, folder, count});
    }
    if (m_profile.filesInAll > 0 && files > m_profile.filesInAll) {
        findings.push_back({Kind::kTooManyFiles, {}, files, m_profile.filesInAll});
    }
    const auto folderCount = static_cast<long long>(folders.size());
    if (m_profile.foldersInAll > 0 && folderCount > m_profile.foldersInAll) {
        findings.push_back({Kind::kTooManyFolders, {}, folderCount, m_profile.foldersInAll});
    }
    return findings;
}
