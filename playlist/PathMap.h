#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where the folders that playlists name are found on this system: each mapping puts a folder of
// this system in place of the start of the paths of another (a Windows drive or share, "D:\Music"
// or "\\NAS\music", or another system's folder, "/storage/emulated/0"), compared ignoring letter
// case and either separator.
class CPathMap
{
public:
    struct Mapping
    {
        std::string windows; // as the user wrote it
        std::string native;
    };

    // "PREFIX=FOLDER", split at the first "=/": the prefix a drive, a network path or an absolute
    // folder, the folder an absolute path, no line break in either. Nothing when the text is no
    // such mapping.
    static std::optional<Mapping> ParseMapping(std::string_view text);

    // The mappings of the stored setting, one a line (LF or CR LF); a line that is no mapping is
    // passed over.
    static CPathMap FromText(std::string_view text);

    // The path with its Windows start replaced by the folder mapped to it, the longest Windows side
    // that fits taken first; nothing when none fits.
    std::optional<std::string> Apply(std::string_view path) const;

private:
    std::vector<Mapping> m_mappings; // Windows sides with '/' separators, none at the end
};
