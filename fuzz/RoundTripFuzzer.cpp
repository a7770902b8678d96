// libFuzzer target: what Zobrel writes for others to read reads back as it was meant. The first
// byte chooses: the playlist for players, written from names (parted by zero bytes) of copies,
// read back through the M3U reader to the same paths, on FAT and elsewhere; or a name as the
// terminal front end prints it, unescaped by the rules it states, back to the same bytes, with no
// byte left that a terminal would obey.

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzFolder.h"
#include "cli/PrintableText.h"
#include "output/DevicePlaylist.h"
#include "platform/TextEncoding.h"
#include "playlist/M3uReader.h"

namespace {

std::string g_folder;

// A name a copy can have: parts that are names (not empty, ".", ".."), which a line of a plain
// M3U can carry: no line break, no blanks at its end (readers trim them), no backslash (readers
// take it for a separator).
bool CopyName(std::string_view name)
{
    if (name.empty() || name.find_first_of("\r\n\\") != std::string_view::npos || name.back() == ' '
        || name.back() == '\t') {
        return false;
    }
    for (size_t start = 0; start <= name.size();) {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

void DevicePlaylistReadsBack(std::string_view input, bool fat)
{
    std::vector<std::string> names;
    for (size_t start = 0; start < input.size();) {
        const size_t end = std::min(input.find('\0', start), input.size());
        if (CopyName(input.substr(start, end - start))) {
            names.emplace_back(input.substr(start, end - start));
        }
        start = end + 1;
    }
    const std::string path = g_folder + "/Road.m3u";
    {
        const std::string text = DevicePlaylist::Text(names, fat);
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    CM3uReader reader;
    reader.ReadPlaylist(path, false);
    std::vector<std::string> read;
    for (const std::string_view song : reader.GetSongs()) {
        read.push_back(std::filesystem::path(song).lexically_normal().string());
    }
    std::vector<std::string> expected;
    for (const std::string& name : names) {
        expected.push_back(std::filesystem::path(g_folder + "/" + name).lexically_normal().string());
    }
    if (read != expected) {
        std::abort();
    }
}

// Undoes the escapes the front end writes: "\\", "\t", "\n", "\r" and "\xHH".
std::string Unescaped(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (++i >= text.size()) {
            std::abort(); // an escape cut short
        }
        switch (text[i]) {
        case '\\':
            out.push_back('\\');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 'r':
            out.push_back('\r');
            break;
        case 'x':
            if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1]))
                || !std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
                std::abort(); // an escape cut short
            }
            out.push_back(static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
            i += 2;
            break;
        default:
            std::abort(); // no such escape
        }
    }
    return out;
}

void EscapedNameReadsBack(std::string_view name)
{
    const std::string shown = PrintableText::Escaped(name);
    if (!platform::IsValidUtf8(shown) || Unescaped(shown) != name) {
        std::abort();
    }
    for (size_t i = 0; i < shown.size(); i += platform::Utf8Length(shown, i)) {
        char32_t c = 0;
        platform::Utf8Length(shown, i, &c);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            std::abort(); // a byte a terminal obeys
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = MakeFuzzFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        DevicePlaylistReadsBack(input, false);
        break;
    case 1:
        DevicePlaylistReadsBack(input, true);
        break;
    default:
        EscapedNameReadsBack(input);
        break;
    }
    return 0;
}
