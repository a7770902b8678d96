#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {
class ReadOnlyFile;
class Utf16Decoder;
} // namespace platform

// The text of a playlist file as UTF-8 bytes: a UTF-8 byte-order mark is passed over, and a file
// that begins with a UTF-16 byte-order mark (FF FE or FE FF) is decoded. Any other file is read
// byte for byte, as it stands.
class CPlaylistText
{
public:
    // Reads from the file's current position, which is the start of the text.
    explicit CPlaylistText(platform::ReadOnlyFile& file);
    ~CPlaylistText();
    CPlaylistText(const CPlaylistText&) = delete;
    CPlaylistText& operator=(const CPlaylistText&) = delete;

    // Reads up to size bytes; fewer only at the end of the text, 0 at its end.
    size_t Read(char* buffer, size_t size);

private:
    size_t TakePending(char* buffer, size_t size);

    platform::ReadOnlyFile& m_file;
    std::unique_ptr<platform::Utf16Decoder> m_utf16;
    std::string m_pending; // text read ahead: the first bytes, or decoded text
    size_t m_pendingStart = 0;
    bool m_fileEnded = false;
};
