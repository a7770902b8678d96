#include "DevicePlaylist.h"

#include <algorithm>

#include "platform/NamePolicy.h"

namespace DevicePlaylist {

std::string NameFor(std::string_view title, const platform::NamePolicy& policy)
{
    return policy.Accept(title.empty() ? std::string_view("Playlist") : title, {}, ".m3u");
}

std::string Text(const std::vector<std::string>& names, bool fat)
{
    std::string text;
    for (const std::string& name : names) {
        const size_t start = text.size();
        text.append(name);
        if (fat) {
            std::replace(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), '/', '\\');
        }
        text.append(fat ? "\r\n" : "\n");
    }
    return text;
}

} // namespace DevicePlaylist
