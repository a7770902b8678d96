#include "StickRepair.h"

#include <algorithm>
#include <cerrno>
#include <set>

#include "media/SongConverter.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/FolderTree.h"

namespace {

using Kind = StickFinding::Kind;
using Role = CRepairJournal::Role;

std::string FolderOf(const std::string& relative)
{
    const size_t slash = relative.rfind('/');
    return slash == std::string::npos ? std::string() : relative.substr(0, slash + 1);
}

std::string NameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Only names beyond ASCII are refused for their characters by FAT drivers that take no others.
// Errors by which a device refuses a name rather than the file.
bool IsNameRefused(int error)
{
    return error == EPERM || error == EINVAL || error == EILSEQ || error == ENAMETOOLONG;
}

bool BeyondAscii(const std::string& name)
{
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// A folder itself, not a link to one: its entries move one by one, since the folder never does.
bool IsRealFolder(const std::string& path)
{
    return platform::KindOf(path) == platform::EntryKind::kOther && platform::IsDirectory(path);
}

// Whether a folder below the one repaired, or one of the folders on its way, is a symbolic link.
bool LeadsThroughALink(const std::string& root, const std::string& relative)
{
    for (size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        if (platform::IsSymbolicLink(root + relative.substr(0, slash))) {
            return true;
        }
    }
    return false;
}

// A folder's entries in name order, which is the order they come back in.
std::vector<std::string> SortedEntries(const std::string& folder)
{
    std::vector<std::string> names = platform::ListFolder(folder);
    std::sort(names.begin(), names.end(), CStickCheck::InNameOrder);
    return names;
}

} // namespace

CStickRepair::CStickRepair(std::string folder, PlayerProfile profile, const media::SongConverter* converter)
    : m_folder(std::move(folder))
    , m_profile(std::move(profile))
    , m_converter(converter)
    , m_check((m_folder.ends_with('/') ? m_folder : m_folder + '/'), m_profile, converter)
    , m_journal(m_folder.ends_with('/') ? m_folder : m_folder + '/')
{
    if (!m_folder.ends_with('/')) {
        m_folder += '/';
    }
}

RepairOutcome CStickRepair::Run()
{
    if (Recover()) {
        for (const StickFinding& finding : m_check.Check()) {
            if ((finding.kind == Kind::kTagsToRewrite || finding.kind == Kind::kCoverToRewrite) && !m_stopped) {
                RewriteTags(finding.path);
            }
        }
        // A rewritten file stands in a new entry: the order is looked at once the tags are done. A
        // folder put in order puts its subfolders in order too.
        for (const StickFinding& finding : m_check.Check()) {
            if (finding.kind == Kind::kOutOfOrder && !m_stopped && !m_check.InOrder(finding.path)) {
                PutInOrder(finding.path);
            }
        }
        if (const int error = m_stopped ? 0 : m_journal.Close(); error != 0) {
            Fail(Shown(m_journal.FolderPath()) + " could not be removed: " + platform::ErrorText(error) + ".");
        }
    }
    if (m_stopped) {
        Fail("What was moved waits in " + Shown(m_journal.FolderPath())
            + "; the check names it, and the next repair puts it back first.");
    }
    return {m_check.Check(), std::move(m_failures)};
}

std::vector<std::string> CStickRepair::WhatMoves(const std::vector<StickFinding>& findings)
{
    std::vector<std::string> moves;
    for (const StickFinding& finding : findings) {
        const std::string shown = finding.path.empty() ? "." : finding.path;
        if (finding.kind == Kind::kTagsToRewrite || finding.kind == Kind::kCoverToRewrite) {
            moves.push_back(shown + ": written anew with the tags the player reads");
        } else if (finding.kind == Kind::kOutOfOrder) {
            moves.push_back(shown + ": every entry moved out and back in name order");
        } else if (finding.kind == Kind::kWaiting && NameOf(finding.path) == CRepairJournal::kFolderName) {
            moves.push_back(shown + ": what waits there put back where it belongs");
        }
    }
    return moves;
}

// Whatever an earlier repair left waiting goes back first: songs rewritten take their places where
// their old versions had already left them, the old versions of songs whose new ones stand go, and
// every waiting entry returns to its folder. Entries that no record places are left where they are,
// and nothing else is done.
bool CStickRepair::Recover()
{
    if (platform::IsSymbolicLink(m_journal.FolderPath())) {
        return Fail(Shown(m_journal.FolderPath()) + " is a link to somewhere else; nothing was moved.");
    }
    std::vector<std::string> unrecorded;
    const std::vector<CRepairJournal::Place> places = m_journal.Read(unrecorded);
    for (const std::string& place : unrecorded) {
        m_stopped = true;
        Fail(place + " holds what a repair moved, and no record says where it belongs; it was left there.");
    }
    for (const Role role : {Role::kRewritten, Role::kReplaced, Role::kWaiting}) {
        for (const CRepairJournal::Place& place : places) {
            if (m_stopped || place.role != role || !IsRealFolder(place.Path(m_folder))) {
                continue;
            }
            // The journal lies on the stick, which anyone may have written: nothing goes through a
            // link to somewhere else.
            if (LeadsThroughALink(m_folder, place.folder)) {
                m_stopped = true;
                Fail(Shown(place.Path(m_folder)) + " belongs in " + place.folder
                    + ", which leads through a link; what waits there was left there.");
                continue;
            }
            const bool done = role == Role::kWaiting ? PutBack(place) : Settle(place);
            if (done) {
                if (const int error = platform::RemoveDirectory(place.Path(m_folder)); error != 0) {
                    m_stopped = true;
                    Fail(Shown(place.Path(m_folder)) + " could not be removed: " + platform::ErrorText(error) + ".");
                }
            }
        }
    }
    if (m_stopped) {
        return false;
    }
    if (const int error = m_journal.Close(); error != 0) {
        return Fail(Shown(m_journal.FolderPath()) + " could not be removed: " + platform::ErrorText(error) + ".");
    }
    return true;
}

bool CStickRepair::PutBack(const CRepairJournal::Place& place)
{
    const std::string folder = m_folder + place.folder;
    if (const int error = platform::MakeFolderIfMissing(folder); error != 0) {
        m_stopped = true;
        return Fail(Shown(folder) + " could not be made again for what waits in " + Shown(place.Path(m_folder)) + ": "
            + platform::ErrorText(error) + ".");
    }
    return MoveEntries(place.Path(m_folder), folder);
}

// One version of each song waits in the place: where the song no longer stands (its old version
// left, its new one had not come), the waiting one takes its place; where it stands, the waiting one
// goes (a new version never put in place, or an old one whose new version stands). An empty file
// under the song's name is no song while a version with audio waits: it makes room for that one. A
// song that cannot be read is not taken for one either: both stay, and the repair says so.
bool CStickRepair::Settle(const CRepairJournal::Place& place)
{
    const std::string waiting = place.Path(m_folder);
    for (const std::string& name : platform::ListFolder(waiting)) {
        const std::string song = m_folder + place.folder + name;
        const std::optional<platform::SourceFile> standing = platform::RegularFileItself(song);
        const std::optional<platform::SourceFile> waitingOne = platform::RegularFileItself(waiting + name);
        if (standing && standing->size == 0 && waitingOne && waitingOne->size > 0) {
            if (const int error = platform::RemoveFile(song); error != 0) {
                m_stopped = true;
                return Fail(Shown(song) + " is empty and could not be removed for the version that waits at "
                    + Shown(waiting + name) + ": " + platform::ErrorText(error) + ".");
            }
        } else if (const int unreadable = standing ? platform::OpensForReading(song) : 0; unreadable != 0) {
            m_stopped = true;
            return Fail(Shown(song) + " cannot be read (" + platform::ErrorText(unreadable)
                + "); the version that waits at " + Shown(waiting + name) + " was left there.");
        }
        if (platform::KindOf(song) == platform::EntryKind::kNone) {
            if (!MoveFile(waiting + name, song)) {
                return false;
            }
        } else if (const int error = platform::RemoveFile(waiting + name); error != 0) {
            m_stopped = true;
            return Fail(Shown(waiting + name) + " could not be removed: " + platform::ErrorText(error) + ".");
        }
    }
    return true;
}

// The MP3 written afresh under its own name in a place of its own (which tries the name on the
// device), flushed, then the old version moved aside, the new one into its place, and the old
// version removed. Whatever ends the repair, the song stands as it was or as it is now, or waits
// where the journal says.
bool CStickRepair::RewriteTags(const std::string& relative)
{
    if (m_converter == nullptr) {
        return false;
    }
    const std::string song = m_folder + relative;
    const std::string name = NameOf(relative);
    const std::optional<platform::SourceFile> before = platform::RegularFileItself(song);
    if (!before) {
        return Fail(relative + ": its tags could not be written anew: it is no file any more.");
    }
    std::string reason;
    const media::Mp3Settings settings = media::Mp3Settings::For(0, m_profile.highestKbps, m_profile.highestRate,
        m_profile.coverPixels, m_profile.tags == PlayerProfile::Tags::kId3v1, true);
    media::Retagging retagging;
    if (const int error = m_converter->Retag(song, settings, retagging, reason); error != 0) {
        return Fail(relative + ": its tags could not be written anew: "
            + (reason.empty() ? platform::ErrorText(error) : reason) + "; it stands as it was.");
    }
    // The places of the folder's songs, made once for them all (each costs a flushed journal).
    CRepairJournal::Place* places[2] = {};
    for (const Role role : {Role::kRewritten, Role::kReplaced}) {
        const auto [known, made] = m_rewritePlaces.try_emplace({role, FolderOf(relative)});
        if (made) {
            if (const int error = m_journal.Open(role, FolderOf(relative), known->second); error != 0) {
                m_rewritePlaces.erase(known);
                m_stopped = true;
                return Fail("a place to work in could not be made in " + Shown(m_journal.FolderPath()) + ": "
                    + platform::ErrorText(error) + "; " + relative + " stands as it was.");
            }
        }
        places[role == Role::kRewritten ? 0 : 1] = &known->second;
    }
    const CRepairJournal::Place& fresh = *places[0];
    const CRepairJournal::Place& replaced = *places[1];
    const std::string rewritten = fresh.Path(m_folder) + name;
    int error = platform::WriteFileFromParts(
        rewritten, retagging.head, song, retagging.audioStart, retagging.audioLength, retagging.tail);
    if (error == 0) {
        platform::SetModified(rewritten, before->modified);
        error = platform::FlushFile(rewritten);
    }
    if (error != 0) {
        platform::RemoveFile(rewritten);
        return Fail(relative + ": its tags could not be written anew"
            + std::string(IsNameRefused(error) ? " (the device refuses its name)" : "") + ": "
            + platform::ErrorText(error) + "; it stands as it was.");
    }
    if (!MoveFile(song, replaced.Path(m_folder) + name) || !MoveFile(rewritten, song)) {
        return false;
    }
    if (error = platform::RemoveFile(replaced.Path(m_folder) + name); error != 0) {
        m_stopped = true;
        return Fail(Shown(replaced.Path(m_folder) + name) + ", the old version of " + relative
            + ", could not be removed: " + platform::ErrorText(error) + ".");
    }
    return true;
}

// Every entry of the folder moves into a place of its own and comes back in name order: on FAT a
// new entry takes the first free place, so the entries then stand in that order. Subfolders are
// made anew and their entries moved one by one.
bool CStickRepair::PutInOrder(const std::string& relative)
{
    const std::string folder = m_folder + relative + (relative.empty() ? "" : "/");
    CRepairJournal::Place place;
    if (const int error = m_journal.Open(Role::kWaiting, relative.empty() ? "" : relative + "/", place); error != 0) {
        m_stopped = true;
        return Fail("a place to wait in could not be made in " + Shown(m_journal.FolderPath()) + ": "
            + platform::ErrorText(error) + "; nothing of " + Shown(folder) + " was moved.");
    }
    const std::string waiting = place.Path(m_folder);
    if (!NamesAccepted(folder, Shown(folder))) {
        platform::RemoveDirectory(waiting);
        return false;
    }
    if (!MoveEntries(folder, waiting) || !MoveEntries(waiting, folder)) {
        return false;
    }
    if (const int error = platform::RemoveDirectory(waiting); error != 0) {
        m_stopped = true;
        return Fail(Shown(waiting) + " could not be removed: " + platform::ErrorText(error) + ".");
    }
    return true;
}

// Every name below the folder that a driver might refuse is tried first: some drivers
// lose the file that a rename moves when they refuse its new name. One refused leaves the folder
// as it is.
bool CStickRepair::NamesAccepted(const std::string& folder, const std::string& shown)
{
    std::set<std::string> tried;
    for (const platform::TreeEntry& entry : platform::ListTree(folder)) {
        const std::string name = NameOf(entry.name);
        if (!BeyondAscii(name) || !tried.insert(name).second) {
            continue;
        }
        if (const int error = m_journal.ProbeName(name); error != 0) {
            return Fail(Shown(folder + entry.name) + ": the device refuses its name (" + platform::ErrorText(error)
                + "); " + shown + " was left as it was.");
        }
    }
    return true;
}

// Moves every entry of one folder into another, in name order, files by renaming and folders by
// making them anew there and moving their entries; a folder emptied so goes.
bool CStickRepair::MoveEntries(const std::string& from, const std::string& to)
{
    for (const std::string& name : SortedEntries(from)) {
        if (m_stopped) {
            return false;
        }
        if (from == m_folder && name == CRepairJournal::kFolderName) {
            continue;
        }
        const std::string source = from + name;
        const std::string target = to + name;
        if (!IsRealFolder(source)) {
            if (!MoveFile(source, target)) {
                return false;
            }
            continue;
        }
        if (const int error = platform::MakeFolderIfMissing(target); error != 0) {
            m_stopped = true;
            return Fail(Shown(target) + " could not be made: " + platform::ErrorText(error) + "; what " + Shown(source)
                + " holds stands there.");
        }
        if (!MoveEntries(source + '/', target + '/')) {
            return false;
        }
        if (const int error = platform::RemoveDirectory(source); error != 0) {
            m_stopped = true;
            return Fail(Shown(source) + " could not be removed once empty: " + platform::ErrorText(error) + ".");
        }
    }
    return true;
}

// One file (or link) moved where nothing stands, and looked for there afterwards: the same size,
// and nothing left behind.
bool CStickRepair::MoveFile(const std::string& from, const std::string& to)
{
    const std::optional<platform::SourceFile> before = platform::RegularFileItself(from);
    const std::string where = " It waits at " + Shown(from) + "; a repair puts it back.";
    const bool waits = from.starts_with(m_journal.FolderPath());
    if (BeyondAscii(NameOf(to))) {
        if (const int error = m_journal.ProbeName(NameOf(to)); error != 0) {
            m_stopped = true;
            return Fail(Shown(from) + " could not be moved to " + Shown(to) + ": the device refuses its name ("
                + platform::ErrorText(error) + ")." + (waits ? where : " It stands where it was."));
        }
    }
    if (const int error = platform::MoveWithoutReplacing(from, to); error != 0) {
        m_stopped = true;
        const bool stillThere = platform::KindOf(from) != platform::EntryKind::kNone;
        return Fail(Shown(from) + " could not be moved to " + Shown(to) + ": " + platform::ErrorText(error) + "."
            + (!stillThere  ? " It is not found at either place."
                    : waits ? where
                            : " It stands where it was."));
    }
    const std::optional<platform::SourceFile> after = platform::RegularFileItself(to);
    const bool stands
        = before ? after && after->size == before->size : platform::KindOf(to) != platform::EntryKind::kNone;
    if (!stands || platform::KindOf(from) != platform::EntryKind::kNone) {
        m_stopped = true;
        return Fail(Shown(from) + " was moved to " + Shown(to) + " but does not stand there as it was"
            + (before ? " (" + std::to_string(before->size) + " bytes)" : std::string()) + ": the device lost it.");
    }
    return true;
}

bool CStickRepair::Fail(std::string text)
{
    m_failures.push_back(std::move(text));
    return false;
}

std::string CStickRepair::Shown(const std::string& path) const
{
    std::string shown = path.starts_with(m_folder) ? path.substr(m_folder.size()) : path;
    while (shown.ends_with('/')) {
        shown.pop_back();
    }
    return shown.empty() ? "." : shown;
}
