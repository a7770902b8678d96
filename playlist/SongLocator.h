#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "PathMap.h"
#include "platform/FileSystem.h"

// Finds the file that a playlist entry names. What the entry names as written always wins; only
// when that is no file does it look further, for the spellings that the system the playlist was
// written on never told apart: without surrounding blanks, with percent escapes decoded, read as
// Windows-1252 or another code page, a Windows drive or share mapped to a folder of this system,
// letter case and Unicode composition ignored, folder by folder; and at last from the folders above
// the playlist's, for playlists carried from another machine or device. A song is a regular file or a link to one: a
// folder is no song. Relative paths are never looked up: they would name files in whatever folder the program was
// started from. One locator serves one job, and lists every folder at most once.
class CSongLocator
{
public:
    CSongLocator(std::string playlistFolder, CPathMap pathMap);

    // True when the entry names a song; found receives the path of its file, file what it is.
    bool Locate(const std::string& entry, std::string& found, platform::SourceFile& file);

    // An entry as people read it: where it is no UTF-8, read in the code page in which other
    // entries of the playlist named their files (learnt as they were found), else as it stands,
    // for the front end to escape what is no text.
    std::string Readable(const std::string& entry) const;

private:
    // The names in one folder, in byte order, and by their case-folded and composed form (the
    // first in byte order where several fold alike), folded only once a name is not found as it is.
    struct FolderNames
    {
        std::vector<std::string> sorted;
        std::unordered_map<std::string, const std::string*> byFoldedName;
        const std::string* Find(const std::string& name);
    };

    static std::vector<std::string> FormsOf(std::string_view written);
    std::vector<std::string> OtherSpellings(const std::string& entry) const;
    bool FindFromAbove(const std::string& entry, std::string& found, platform::SourceFile& file);
    bool FindIn(const std::string& folder, const std::vector<std::string>& forms, std::string& found,
        platform::SourceFile& file);
    const std::vector<std::string>& FoldersAbove();
    bool FindIgnoringCase(const std::string& path, std::string& found, platform::SourceFile& file);
    std::optional<std::string> FolderOnDisk(const std::string& folder);
    FolderNames& NamesIn(const std::string& folder);

    std::string m_playlistFolder;
    CPathMap m_pathMap;
    std::unordered_map<std::string, std::optional<std::string>> m_foldersOnDisk; // as written -> as found
    std::unordered_map<std::string, FolderNames> m_folderNames;
    std::optional<std::vector<std::string>> m_foldersAbove;
    const char* m_codePage = nullptr; // in which entries that are no UTF-8 named their files
    void LearnCodePage(const std::string& entry, const std::string& found);
    std::string_view Written(const std::string& entry) const;
};
