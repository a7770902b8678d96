/*
 * Streams UTF-16 through one iconv descriptor into UTF-8, replacing what cannot be decoded. Decode
 * is called for the pieces in order and keeps an incomplete character in m_pending for the next
 * call; Finish comes last, since only then is it known that the rest will not arrive.
 */
#include "Utf16Decoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <iconv.h>
#include <stdexcept>
#include <string_view>

namespace platform {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

iconv_t Descriptor(void* cd)
{
    return static_cast<iconv_t>(cd);
}

} // namespace

Utf16Decoder::Utf16Decoder(bool bigEndian)
    : m_cd(::iconv_open("UTF-8", bigEndian ? "UTF-16BE" : "UTF-16LE"))
{
    // The destructor does not run after this throw, so the failed descriptor is never closed.
    if (m_cd == reinterpret_cast<void*>(static_cast<intptr_t>(-1))) {
        throw std::runtime_error("no UTF-16 converter");
    }
}

Utf16Decoder::~Utf16Decoder()
{
    ::iconv_close(Descriptor(m_cd));
}

void Utf16Decoder::Decode(const char* bytes, size_t size, std::string& out)
{
    std::string input;
    if (!m_pending.empty()) {
        input = std::move(m_pending) + std::string(bytes, size);
        m_pending.clear();
        // The bytes now lie in input, which has to live until the loop ends.
        bytes = input.data();
        size = input.size();
    }
    char* in = const_cast<char*>(bytes); // iconv's interface; it does not write there
    size_t inLeft = size;
    char buffer[16384];
    while (inLeft > 0) {
        char* outAt = buffer;
        size_t outLeft = sizeof buffer;
        const size_t result = ::iconv(Descriptor(m_cd), &in, &inLeft, &outAt, &outLeft);
        const int error = result == static_cast<size_t>(-1) ? errno : 0;
        out.append(buffer, static_cast<size_t>(outAt - buffer));
        if (error == EILSEQ) {
            out += kReplacement; // a lone surrogate: one code unit passed over
            in += std::min<size_t>(2, inLeft);
            inLeft -= std::min<size_t>(2, inLeft);
        } else if (error == EINVAL) {
            // A full buffer needs no branch of its own: its output is already appended, and the
            // loop goes on where in stands.
            m_pending.assign(in, inLeft); // a character cut at the end of the piece
            return;
        }
    }
}

void Utf16Decoder::Finish(std::string& out)
{
    if (!m_pending.empty()) {
        // One replacement stands for the whole remainder, be it one byte or three.
        out += kReplacement;
        m_pending.clear();
    }
}

} // namespace platform
