#include "PathMap.h"

#include <algorithm>

#include "PlaylistEntry.h"
#include "platform/PathParts.h"
#include "platform/TextCompare.h"

namespace {

// '/' for every separator, none at the end: the form in which Windows sides are compared.
std::string ComparableForm(std::string_view windowsPath)
{
    std::string form(windowsPath);
    std::replace(form.begin(), form.end(), '\\', '/');
    while (!form.empty() && form.back() == '/') {
        form.pop_back();
    }
    return form;
}

// A drive ("D:", "D:\Music"), a network path ("\\NAS\music") or an absolute folder of another
// system ("/storage/emulated/0").
bool IsFolderStart(std::string_view text)
{
    const bool bareDrive = text.size() == 2 && text[1] == ':' && platform::LowerAscii(text[0]) >= 'a'
        && platform::LowerAscii(text[0]) <= 'z';
    const bool absolute = text.size() > 1 && text[0] == '/' && text[1] != '/';
    return bareDrive || absolute || PlaylistEntry::IsWindowsDrivePath(text) || PlaylistEntry::IsNetworkPath(text);
}

} // namespace

std::optional<CPathMap::Mapping> CPathMap::ParseMapping(std::string_view text)
{
    // The folder of this system starts with "/", so the first "=/" splits: a Windows folder may
    // hold "=" in its name ("D:\a=b\Music=/srv/music").
    const size_t equals = text.find("=/");
    if (equals == std::string_view::npos || text.find_first_of("\r\n") != std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view windows = text.substr(0, equals);
    const std::string_view native = text.substr(equals + 1);
    if (!IsFolderStart(windows)) {
        return std::nullopt;
    }
    return Mapping {std::string(windows), std::string(native)};
}

CPathMap CPathMap::FromText(std::string_view text)
{
    CPathMap map;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        // A line ended by CR LF (a map written on Windows) is the same mapping.
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (auto mapping = ParseMapping(line)) {
            mapping->windows = ComparableForm(mapping->windows);
            map.m_mappings.push_back(std::move(*mapping));
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    // Longest first, so that "D:\Music\Live" wins over "D:\Music".
    std::stable_sort(map.m_mappings.begin(), map.m_mappings.end(),
        [](const Mapping& a, const Mapping& b) { return a.windows.size() > b.windows.size(); });
    return map;
}

std::optional<std::string> CPathMap::Apply(std::string_view path) const
{
    for (const Mapping& mapping : m_mappings) {
        const std::string_view start = path.substr(0, mapping.windows.size());
        const bool fits = start.size() == mapping.windows.size()
            && std::equal(start.begin(), start.end(), mapping.windows.begin(), [](char a, char b) {
                   return (platform::IsSeparator(a) && b == '/') || platform::LowerAscii(a) == platform::LowerAscii(b);
               });
        if (!fits || (path.size() > start.size() && !platform::IsSeparator(path[start.size()]))) {
            continue;
        }
        std::string mapped = mapping.native;
        std::string_view rest = path.substr(start.size());
        while (!rest.empty() && platform::IsSeparator(rest.front())) {
            rest.remove_prefix(1);
        }
        if (!rest.empty()) {
            if (mapped.back() != '/') {
                mapped += '/';
            }
            mapped.append(rest);
            std::replace(mapped.end() - static_cast<std::ptrdiff_t>(rest.size()), mapped.end(), '\\', '/');
        }
        return mapped;
    }
    return std::nullopt;
}
