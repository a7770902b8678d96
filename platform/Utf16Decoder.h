#pragma once

#include <cstddef>
#include <string>

namespace platform {

// Turns UTF-16 text, handed over in pieces of any size, into UTF-8. A piece may end inside a
// character: its first bytes wait for the next piece. What cannot be decoded (a lone surrogate, an
// odd last byte) becomes U+FFFD, the replacement character, so that no line is lost to it.
class Utf16Decoder
{
public:
    explicit Utf16Decoder(bool bigEndian);
    ~Utf16Decoder();
    Utf16Decoder(const Utf16Decoder&) = delete;
    Utf16Decoder& operator=(const Utf16Decoder&) = delete;

    // Appends the UTF-8 text of the bytes to out.
    void Decode(const char* bytes, size_t size, std::string& out);

    // Appends what is left at the end of the text.
    void Finish(std::string& out);

private:
    void* m_cd;
    std::string m_pending; // the first bytes of a character that the last piece cut
};

} // namespace platform
