/*
 * Turns a set of playlists into its text record and back, and keeps that record in one file in the
 * device's folder. Read passes what it loads to Parse, and Write stores what Text builds, so a
 * change to the line format must be made in both Text and Parse.
 */
#include "PlaylistSet.h"

#include <cerrno>

#include "platform/FileSystem.h"
#include "platform/PathParts.h"
#include "platform/TabFields.h"

namespace {

constexpr std::string_view kHeader = "zobrel-set\t1";

} // namespace

std::string PlaylistSet::Text() const
{
    std::string text(kHeader);
    text += '\n';
    for (const Member& member : members) {
        std::string line = member.leaving ? "leaving" : "member";
        platform::AppendTabField(line, member.folder);
        platform::AppendTabField(line, member.playlist);
        text += line + '\n';
    }
    return text;
}

std::optional<PlaylistSet> PlaylistSet::Parse(std::string_view text)
{
    // The header must fill the whole first line: "zobrel-set", a tab and "12" is refused, while
    // the header alone, without a line break, is an empty set.
    if (!text.starts_with(kHeader) || (text.size() > kHeader.size() && text[kHeader.size()] != '\n')) {
        return std::nullopt;
    }
    PlaylistSet set;
    size_t start = kHeader.size() + 1;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string_view::npos ? text.size() : end;
        const std::vector<std::string> fields = platform::SplitTabFields(text.substr(start, end - start));
        start = end + 1;
        // Fields after the third are ignored. What is skipped here is not kept in the set, so the
        // next Write drops it from the file.
        if (fields.size() < 3 || (fields[0] != "member" && fields[0] != "leaving")) {
            continue;
        }
        // A folder name that leads out of the device's folder is no member's.
        const std::string& folder = fields[1];
        if (folder.empty() || folder == "." || folder == ".." || folder.find('/') != std::string::npos
            || fields[2].empty()) {
            continue;
        }
        set.members.push_back({folder, fields[2], fields[0] == "leaving"});
    }
    return set;
}

std::optional<PlaylistSet> PlaylistSet::Read(const std::string& folder, int& error)
{
    error = 0;
    const std::string path = folder + kFileName;
    if (!platform::Exists(path)) {
        return std::nullopt;
    }
    const std::optional<std::string> text = platform::ReadSmallFile(path, kLargestFile);
    if (!text) {
        // The fallback keeps error from being 0, which would tell the caller that no set is
        // recorded.
        error = errno != 0 ? errno : EIO;
        return std::nullopt;
    }
    return Parse(*text);
}

int PlaylistSet::Write(const std::string& folder) const
{
    if (members.empty()) {
        const int error = platform::RemoveFile(folder + kFileName);
        // A record that is already absent counts as removed.
        return error == ENOENT ? 0 : error;
    }
    return platform::ReplaceFileDurably(folder + kFileName, Text());
}

const PlaylistSet::Member* PlaylistSet::Find(std::string_view name) const
{
    for (const Member& member : members) {
        // The first match in joining order wins, and leaving members are found too.
        if (member.folder == name || platform::PathParts::Split(member.playlist).fname == name) {
            return &member;
        }
    }
    return nullptr;
}
