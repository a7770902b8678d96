#include "MessageCatalogue.h"

#include <cstdlib>
#include <map>
#include <string_view>

extern const char kMessageCatalogueText[];

namespace MessageCatalogue {

namespace {

// Reads the quoted text that starts at `at`, undoing its escapes.
std::string Unquote(std::string_view line, size_t at)
{
    std::string text;
    for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size()) {
            c = line[++i];
            if (c == 'n') {
                c = '\n';
            }
        }
        text += c;
    }
    return text;
}

std::map<int, std::string> Parse(std::string_view source)
{
    std::map<int, std::string> entries;
    while (!source.empty()) {
        const size_t end = source.find('\n');
        const std::string_view line = source.substr(0, end);
        source.remove_prefix(end == std::string_view::npos ? source.size() : end + 1);
        const size_t quote = line.find('"');
        if (line.empty() || line.front() == '#' || quote == std::string_view::npos) {
            continue;
        }
        const int number = std::atoi(std::string(line.substr(0, quote)).c_str());
        entries.emplace(number, Unquote(line, quote));
    }
    return entries;
}

} // namespace

const std::string& Load(int n)
{
    static const std::map<int, std::string> entries = Parse(kMessageCatalogueText);
    static const std::string empty;
    const auto found = entries.find(n);
    return found == entries.end() ? empty : found->second;
}

} // namespace MessageCatalogue
