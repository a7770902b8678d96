/*
 * Checks, converts and folds text whose encoding is not known beforehand. Utf8Length is the one
 * place that decodes UTF-8: validation and readable output rest on it, and so does the choice of
 * how a name is folded. Code page conversions go through a table of iconv descriptors that each
 * thread fills as it needs them. FoldCase and LookupKey hand valid UTF-8 to Qt and lower only
 * ASCII letters in other names. The two can give different results for one name, so a key is
 * comparable only with keys from the same function.
 */
#include "TextEncoding.h"

#include <algorithm>
#include <cstdint>
#include <iconv.h>
#include <map>

#include <QByteArray>
#include <QString>

#include "TextCompare.h"

namespace platform {

namespace {

// A conversion descriptor from one single-byte code page to UTF-8, opened on first use: opening
// one loads a converter, so each thread keeps one per code page.
class CodePageConverter
{
public:
    explicit CodePageConverter(const char* codePage)
        : m_cd(::iconv_open("UTF-8", codePage))
    { }
    ~CodePageConverter()
    {
        // iconv_open reports failure as -1, not as null, and such a value must not reach
        // iconv_close.
        if (m_cd != kInvalid) {
            ::iconv_close(m_cd);
        }
    }
    // A copy would close the same descriptor a second time.
    CodePageConverter(const CodePageConverter&) = delete;
    CodePageConverter& operator=(const CodePageConverter&) = delete;

    std::optional<std::string> Convert(std::string_view text)
    {
        if (m_cd == kInvalid) {
            return std::nullopt;
        }
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        // Every byte of a single-byte code page becomes at most three bytes of UTF-8.
        std::string out(text.size() * 3, '\0');
        char* in = const_cast<char*>(text.data()); // iconv's interface; it does not write there
        size_t inLeft = text.size();
        char* outAt = out.data();
        size_t outLeft = out.size();
        // A byte that cannot be converted ends the call with -1, and the output so far is dropped:
        // the caller gets the whole text or nothing.
        if (::iconv(m_cd, &in, &inLeft, &outAt, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
            return std::nullopt;
        }
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    static inline const iconv_t kInvalid = reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1));
    iconv_t m_cd;
};

} // namespace

// The caller must pass a position inside the text, as text[at] is read unchecked. Where the result
// is 0, codePoint is left untouched.
size_t Utf8Length(std::string_view text, size_t at, char32_t* codePoint)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    size_t length = 0;
    char32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        // Bytes 0x80 to 0xBF only continue a character, 0xC0 and 0xC1 could only begin overlong
        // forms, and 0xF5 upwards would lie beyond Unicode.
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: for C3 A9 the lead leaves 3, and 3 * 64 + 0x29
        // gives 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are no valid UTF-8.
    const char32_t smallest = length == 1 ? 0 : length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    if (codePoint != nullptr) {
        *codePoint = value;
    }
    return length;
}

bool IsValidUtf8(std::string_view text)
{
    for (size_t at = 0; at < text.size();) {
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at; // the common case, without a call
            continue;
        }
        const size_t length = Utf8Length(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::optional<std::string> Windows1252ToUtf8(std::string_view text)
{
    return CodePageToUtf8(text, "WINDOWS-1252");
}

const std::vector<const char*>& OtherCodePages()
{
    static const std::vector<const char*> codePages = {"CP1250", "CP1251", "CP1253", "CP1254", "CP1257", "CP1255",
        "CP1256", "CP1258", "CP874", "KOI8-R", "KOI8-U", "ISO-8859-2", "ISO-8859-15"};
    return codePages;
}

std::optional<std::string> CodePageToUtf8(std::string_view text, const char* codePage)
{
    // A descriptor carries conversion state, so threads must not share one; with a table per
    // thread no lock is needed.
    thread_local std::map<std::string, CodePageConverter, std::less<>> converters;
    auto found = converters.find(std::string_view(codePage));
    if (found == converters.end()) {
        // Built in place, since a converter cannot be copied. A code page that iconv does not know
        // gets an entry too, so later calls return nothing without trying to open it again.
        found = converters.try_emplace(codePage, codePage).first;
    }
    return found->second.Convert(text);
}

std::string ReadableText(std::string_view text)
{
    std::string readable;
    readable.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (const size_t length = Utf8Length(text, at); length > 0) {
            readable.append(text, at, length);
            at += length;
            continue;
        }
        // Only one byte is passed over, so that a valid character right after a stray byte is
        // still recognised.
        AppendHexEscape(readable, static_cast<unsigned char>(text[at++]));
    }
    return readable;
}

void AppendHexEscape(std::string& text, unsigned char byte)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    text.append("\\x").push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
}

std::string LookupKey(std::string_view name)
{
    const bool ascii
        = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        // Case folding of ASCII is lower case; most names are ASCII, and the search keys every name
        // of a folder it lists.
        std::string key(name);
        std::transform(key.begin(), key.end(), key.begin(), LowerAscii);
        return key;
    }
    if (!IsValidUtf8(name)) {
        return FoldCase(name);
    }
    // Composing first makes "e" plus U+0301 the single letter U+00E9 before it is folded. Folding
    // can itself yield a letter followed by a separate mark, so the result is composed again to
    // keep equal names equal.
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()))
        .normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C)
        .toUtf8()
        .toStdString();
}

std::string FoldCase(std::string_view name)
{
    if (!IsValidUtf8(name)) {
        std::string folded(name);
        for (char& c : folded) {
            c = LowerAscii(c);
        }
        return folded;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toUtf8().toStdString();
}

// The text must not be a view of out, which is cleared before the text is read. When the result is
// false, out holds only what came before the zero byte.
bool DecodePercentEscapes(std::string_view text, std::string& out)
{
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        // An escape needs two digits after the percent sign; "%4" at the end or "%zz" is copied as
        // it stands. The second digit is looked at only when the first is valid, which also keeps
        // the index within the text.
        const int high = i + 2 < text.size() && text[i] == '%' ? HexDigitValue(text[i + 1]) : -1;
        const int low = high >= 0 ? HexDigitValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        if (high == 0 && low == 0) {
            return false;
        }
        // "%41" gives 4 * 16 + 1 = 65, the letter A. The result is a raw byte, so a character of
        // several bytes takes several escapes, and out need not be valid UTF-8.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

void AppendUtf8(std::string& text, char32_t codePoint)
{
    if (codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        codePoint = 0xFFFD;
    }
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        // U+20AC is split into 2, 0x02 and 0x2C, written as E2 82 AC.
        text += static_cast<char>(0xE0 | (codePoint >> 12));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (codePoint >> 18));
        text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

} // namespace platform
