#include "StickCheck.h"

#include <algorithm>
#include <map>
#include <set>

#include "media/SongConverter.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"
#include "platform/NamePolicy.h"
#include "platform/PathParts.h"
#include "platform/TextEncoding.h"

namespace {

using Kind = StickFinding::Kind;

constexpr std::string_view kStaging = ".zobrel-order";
constexpr std::string_view kRewritten = ".zobrel-retag.mp3";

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

// Name order as players that sort show it: letter case ignored, then byte order.
bool InNameOrder(const std::string& a, const std::string& b)
{
    const std::string foldedA = platform::FoldCase(a);
    const std::string foldedB = platform::FoldCase(b);
    return foldedA != foldedB ? foldedA < foldedB : a < b;
}

} // namespace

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
    if (m_profile.filesInAll > 0 && files > m_profile.filesInAll) {
        findings.push_back({Kind::kTooManyFiles, {}, files, m_profile.filesInAll});
    }
    const auto folderCount = static_cast<long long>(folders.size());
    if (m_profile.foldersInAll > 0 && folderCount > m_profile.foldersInAll) {
        findings.push_back({Kind::kTooManyFolders, {}, folderCount, m_profile.foldersInAll});
    }
    return findings;
}

std::vector<StickFinding> CStickCheck::Repair() const
{
    std::set<std::string> outOfOrder;
    for (const StickFinding& finding : Check()) {
        if (finding.kind == Kind::kTagsToRewrite || finding.kind == Kind::kCoverToRewrite) {
            RewriteTags(finding.path);
        }
    }
    // A rewritten file stands in a new entry: the order is looked at once the tags are done.
    for (const StickFinding& finding : Check()) {
        if (finding.kind == Kind::kOutOfOrder) {
            PutInOrder(finding.path);
        }
    }
    return Check();
}

// The MP3 written afresh beside itself with the tags the player reads, then put in its place:
// until the rename, the song stands as it was.
bool CStickCheck::RewriteTags(const std::string& relative) const
{
    if (m_converter == nullptr) {
        return false;
    }
    const std::string song = m_folder + relative;
    const std::string rewritten
        = m_folder + FolderOf(relative) + (FolderOf(relative).empty() ? "" : "/") + std::string(kRewritten);
    platform::RemoveFile(rewritten);
    const std::optional<platform::SourceFile> before = platform::RegularFile(song);
    std::string reason;
    const media::Mp3Settings settings = media::Mp3Settings::For(0, m_profile.highestKbps, m_profile.highestRate,
        m_profile.coverPixels, m_profile.tags == PlayerProfile::Tags::kId3v1, true);
    media::Retagging retagging;
    if (!before || m_converter->Retag(song, settings, retagging, reason) != 0
        || platform::WriteFileFromParts(
               rewritten, retagging.head, song, retagging.audioStart, retagging.audioLength, retagging.tail)
            != 0) {
        return false;
    }
    platform::SetModified(rewritten, before->modified);
    if (platform::RenameEntry(rewritten, song) != 0) {
        platform::RemoveFile(rewritten);
        return false;
    }
    return true;
}

// Every entry of the folder moves into a hidden folder (beside it where it can, so that the folder
// is empty) and comes back in name order: on FAT a new entry takes the first free place, so the
// entries then stand in that order. Names the driver would refuse are asked about first, since
// some drivers lose a file whose new name they refuse; nothing is moved then.
bool CStickCheck::PutInOrder(const std::string& relative) const
{
    const std::string folder = m_folder + relative + (relative.empty() ? "" : "/");
    const std::string parent
        = relative.empty() ? folder : m_folder + FolderOf(relative) + (FolderOf(relative).empty() ? "" : "/");
    const std::string staging = parent + std::string(kStaging) + "/";
    std::vector<std::string> names;
    for (const platform::TreeEntry& entry : platform::ListTree(folder)) {
        if (entry.name.find('/') == std::string::npos && entry.name != kStaging) {
            names.push_back(entry.name);
        }
    }
    std::sort(names.begin(), names.end(), InNameOrder);
    if (platform::MakeFolderIfMissing(staging) != 0) {
        return false;
    }
    for (const std::string& name : names) {
        if (platform::ProbeName(staging + name) != 0) {
            platform::RemoveDirectory(staging);
            return false;
        }
    }
    std::vector<std::string> moved;
    bool complete = true;
    for (const std::string& name : names) {
        if (platform::RenameEntry(folder + name, staging + name) != 0) {
            complete = false;
            break;
        }
        moved.push_back(name);
    }
    std::sort(moved.begin(), moved.end(), InNameOrder);
    for (const std::string& name : moved) {
        complete = platform::RenameEntry(staging + name, folder + name) == 0 && complete;
    }
    platform::RemoveDirectory(staging); // only when empty: what could not come back stays there
    return complete;
}
