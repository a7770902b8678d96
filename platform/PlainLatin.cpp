#include "PlainLatin.h"

#include <algorithm>
#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace platform {

namespace {

// One transliterator per thread: ICU's are not to be shared between threads while they work.
const icu::Transliterator* ToPlainLatin()
{
    thread_local const std::unique_ptr<icu::Transliterator> transliterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Transliterator> made(icu::Transliterator::createInstance(
            icu::UnicodeString::fromUTF8("Any-Latin; Latin-ASCII; [:^ASCII:] Remove"), UTRANS_FORWARD, status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    return transliterator.get();
}

} // namespace

std::string PlainLatin(std::string_view utf8)
{
    // Plain ASCII is its own plain form; making the transliterator alone costs milliseconds.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return std::string(utf8);
    }
    icu::UnicodeString text
        = icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    // Bytes that are no UTF-8 come out as U+FFFD, which no device takes either.
    text.findAndReplace(icu::UnicodeString(static_cast<UChar32>(0xFFFD)), icu::UnicodeString());
    if (const icu::Transliterator* transliterator = ToPlainLatin()) {
        transliterator->transliterate(text);
    }
    std::string plain;
    text.toUTF8String(plain);
    std::string ascii;
    for (const char c : plain) {
        if (static_cast<unsigned char>(c) < 0x80) {
            ascii.push_back(c);
        }
    }
    return ascii;
}

} // namespace platform
