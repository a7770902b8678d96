#include "ConfFile.h"

#include <algorithm>

#include "TextCompare.h"
#include "TextEncoding.h"

namespace ConfFile {

namespace {

std::string_view Trimmed(std::string_view text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") + 1 - first);
}

// "%XX" in a name (as some writers escape blanks) is decoded, unless that would give a byte that
// parts names (a "/" between a group and a name) or no name holds (a control character): the name
// then stays as written.
std::string DecodeName(std::string_view name)
{
    std::string decoded;
    const bool plain = platform::DecodePercentEscapes(name, decoded)
        && std::none_of(decoded.begin(), decoded.end(),
            [](char c) { return c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
    return plain ? decoded : std::string(name);
}

// A group's name, "group/sub", with each part through `each`.
template <typename Each>
std::string EachPart(std::string_view path, Each each)
{
    std::string out;
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        out += each(path.substr(start, slash - start));
        if (slash < path.size()) {
            out += '/';
        }
        start = slash + 1;
    }
    return out;
}

// A name (or a group's name, a part at a time) as a line must hold it to be read back as it is:
// "%", "=" and control characters escaped as "%XX", and so are a first character that would make
// the line a comment or a group, and blanks at either end, which reading trims.
std::string EncodeName(std::string_view name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        const bool atAnEnd = i == 0 || i + 1 == name.size();
        if (c == '%' || c == '=' || c < 0x20 || c == 0x7F || (i == 0 && (c == ';' || c == '#' || c == '['))
            || (atAnEnd && c == ' ')) {
            constexpr char kHex[] = "0123456789ABCDEF";
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Appends a character code of an escape: as UTF-8 in text, as one byte in byte arrays.
void AppendCode(std::string& out, unsigned long code, bool bytes)
{
    if (bytes) {
        out += static_cast<char>(code & 0xFF);
    } else {
        platform::AppendUtf8(out, static_cast<char32_t>(std::min<unsigned long>(code, 0x110000)));
    }
}

// The store's escapes and quotes undone; false when the text is no single value of that form (an
// unquoted comma makes a list of values, which no setting is).
bool Unescape(std::string_view text, bool bytes, std::string& out)
{
    bool quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            return false;
        } else if (c != '\\') {
            out += c;
        } else if (++i < text.size()) {
            const char next = text[i];
            static constexpr std::string_view kFrom = "abfnrtv\"?'\\";
            static constexpr std::string_view kTo = "\a\b\f\n\r\t\v\"?'\\";
            if (const size_t simple = kFrom.find(next); simple != std::string_view::npos) {
                out += kTo[simple];
            } else if (next == 'x') {
                unsigned long code = 0;
                while (i + 1 < text.size() && platform::HexDigitValue(text[i + 1]) >= 0) {
                    code = code * 16 + static_cast<unsigned long>(platform::HexDigitValue(text[++i]));
                }
                AppendCode(out, code, bytes);
            } else if (next >= '0' && next <= '7') {
                unsigned long code = static_cast<unsigned long>(next - '0');
                for (int digits = 1; digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '7';
                     ++digits) {
                    code = code * 8 + static_cast<unsigned long>(text[++i] - '0');
                }
                AppendCode(out, code, bytes);
            } else {
                return false;
            }
        }
    }
    return !quoted;
}

// The store's form of a text: backslashes, quotes and control characters escaped, and the whole
// quoted where it holds ",", ";" or "=" or begins or ends with a blank.
std::string Escape(std::string_view text, bool bytes)
{
    std::string out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        needsQuotes = needsQuotes || c == ';' || c == ',' || c == '=';
        if (escapeNextIfDigit && platform::HexDigitValue(c) >= 0) {
            static constexpr char kHex[] = "0123456789abcdef";
            out.append("\\x").append(1, kHex[code >> 4]).append(1, kHex[code & 0xF]);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        default:
            if (code < 0x20 || (bytes && code >= 0x7F)) {
                static constexpr char kHex[] = "0123456789abcdef";
                out.append("\\x").append(1, kHex[code >> 4]).append(1, kHex[code & 0xF]);
                escapeNextIfDigit = true;
            } else {
                out += c;
            }
        }
    }
    if (needsQuotes || (!out.empty() && (out.front() == ' ' || out.back() == ' '))) {
        return '"' + out + '"';
    }
    return out;
}

} // namespace

Value DecodeValue(std::string_view stored)
{
    constexpr std::string_view kBytesStart = "@ByteArray(";
    std::string text;
    if (Unescape(stored, false, text) && (!text.starts_with('@') || text.starts_with("@@"))) {
        if (text.starts_with("@@")) {
            text.erase(0, 1);
        }
        Value value(std::in_place_index<kText>, std::move(text));
        if (EncodeValue(value) == stored) {
            return value;
        }
    }
    std::string raw;
    if (Unescape(stored, true, raw) && raw.starts_with(kBytesStart) && raw.ends_with(')')) {
        Value value(std::in_place_index<kBytes>, raw.substr(kBytesStart.size(), raw.size() - kBytesStart.size() - 1));
        if (EncodeValue(value) == stored) {
            return value;
        }
    }
    // Written by hand: taken as it stands.
    return Value(std::in_place_index<kText>, std::string(stored));
}

std::string EncodeValue(const Value& value)
{
    if (value.index() == kBytes) {
        return Escape("@ByteArray(" + std::get<kBytes>(value) + ")", true);
    }
    const std::string& text = std::get<kText>(value);
    return Escape(text.starts_with('@') ? "@" + text : text, false);
}

Contents Parse(std::string_view text)
{
    Contents contents;
    std::string group;
    while (!text.empty()) {
        const size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = Trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == ';' || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            if (line.back() != ']') {
                contents.hasBrokenLines = true;
                continue;
            }
            group = EachPart(line.substr(1, line.size() - 2), DecodeName);
            group = group == "General" ? std::string() : group + "/";
            continue;
        }
        const size_t equals = line.find('=');
        const std::string_view name = Trimmed(line.substr(0, equals));
        if (equals == std::string_view::npos || name.empty()) {
            contents.hasBrokenLines = true;
            continue;
        }
        // A name with an empty part ("a/", "/a", "a//b") or a control character names no value
        // that can be written back.
        const std::string path = group + DecodeName(name);
        if (path.front() == '/' || path.back() == '/' || path.find("//") != std::string::npos
            || std::any_of(
                path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
            contents.hasBrokenLines = true;
            continue;
        }
        contents.values[path] = DecodeValue(Trimmed(line.substr(equals + 1)));
    }
    return contents;
}

std::string Write(const std::map<std::string, Value>& values)
{
    std::string text = "[General]\n";
    for (const auto& [name, value] : values) {
        if (name.find('/') == std::string::npos) {
            text.append(EncodeName(name)).append("=").append(EncodeValue(value)).append("\n");
        }
    }
    std::string group;
    for (const auto& [path, value] : values) {
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos) {
            continue;
        }
        if (path.substr(0, slash) != group) {
            group = path.substr(0, slash);
            text.append("\n[").append(EachPart(group, EncodeName)).append("]\n");
        }
        text.append(EncodeName(path.substr(slash + 1))).append("=").append(EncodeValue(value)).append("\n");
    }
    return text;
}

} // namespace ConfFile
