#include "PrintableText.h"

namespace PrintableText {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

void AppendHex(std::string& out, unsigned char byte)
{
    out.append("\\x").push_back(kHexDigits[byte >> 4]);
    out.push_back(kHexDigits[byte & 0x0F]);
}

// The length of the UTF-8 character that starts at text[i], or 0 when no valid one starts there.
size_t Utf8Length(std::string_view text, size_t i)
{
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t length = 0;
    unsigned minimum = 0;
    unsigned codePoint = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80, codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800, codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000, codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[i + k]);
        if ((byte & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte & 0x3F);
    }
    const bool surrogate = codePoint >= 0xD800 && codePoint <= 0xDFFF;
    const bool c1Control = codePoint >= 0x80 && codePoint <= 0x9F;
    return codePoint < minimum || codePoint > 0x10FFFF || surrogate || c1Control ? 0 : length;
}

} // namespace

std::string Escaped(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '\\') {
                out.push_back('\\');
            }
            out.push_back(static_cast<char>(byte));
            ++i;
        } else if (byte == '\t' || byte == '\n' || byte == '\r') {
            out.push_back('\\');
            out.push_back(byte == '\t' ? 't' : byte == '\n' ? 'n' : 'r');
            ++i;
        } else if (const size_t length = byte >= 0x80 ? Utf8Length(name, i) : 0; length > 0) {
            out.append(name.substr(i, length));
            i += length;
        } else {
            AppendHex(out, byte);
            ++i;
        }
    }
    return out;
}

} // namespace PrintableText
