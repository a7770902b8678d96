#include "PrintableText.h"

#include "platform/TextEncoding.h"

namespace PrintableText {

namespace {

// The length of the character that starts at name[i] when it is UTF-8 and no C1 control (U+0080 to
// U+009F, which terminals obey), else 0.
size_t PrintableUtf8Length(std::string_view name, size_t i)
{
    char32_t codePoint = 0;
    const size_t length = platform::Utf8Length(name, i, &codePoint);
    return codePoint >= 0x80 && codePoint <= 0x9F ? 0 : length;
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
        } else if (const size_t length = byte >= 0x80 ? PrintableUtf8Length(name, i) : 0; length > 0) {
            out.append(name.substr(i, length));
            i += length;
        } else {
            platform::AppendHexEscape(out, byte);
            ++i;
        }
    }
    return out;
}

} // namespace PrintableText
