/*
 * Hands out a playlist's bytes as UTF-8. The constructor reads three bytes to choose between
 * passing the file through and decoding UTF-16, and keeps what is text in m_pending, which Read
 * drains first. A null m_utf16 means passing through.
 */
#include "PlaylistText.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/ReadOnlyFile.h"
#include "platform/Utf16Decoder.h"

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr size_t kDecodeChunk = 65536;

} // namespace

CPlaylistText::CPlaylistText(platform::ReadOnlyFile& file)
    : m_file(file)
{
    char start[3];
    const size_t n = m_file.Read(start, sizeof start);
    const std::string_view first(start, n);
    if (first.starts_with(kUtf16LittleEndianMark) || first.starts_with(kUtf16BigEndianMark)) {
        m_utf16 = std::make_unique<platform::Utf16Decoder>(first.starts_with(kUtf16BigEndianMark));
        // A matched mark means n is at least 2, so n - 2 cannot wrap. A third byte is only half a
        // code unit, whose other half comes with the next Decode.
        m_utf16->Decode(start + 2, n - 2, m_pending);
    } else if (first != kUtf8Mark) {
        m_pending.assign(first);
    }
    m_fileEnded = n < sizeof start;
}

CPlaylistText::~CPlaylistText() = default;

size_t CPlaylistText::Read(char* buffer, size_t size)
{
    if (!m_utf16) {
        const size_t taken = TakePending(buffer, size);
        return taken + (m_fileEnded ? 0 : m_file.Read(buffer + taken, size - taken));
    }
    // One chunk may not fill the buffer: 65536 bytes of UTF-16 ASCII decode to 32768, so a block
    // of 102400 takes four rounds. Stopping early would look like the end of the text to
    // ReadLines.
    while (m_pending.size() - m_pendingStart < size && !m_fileEnded) {
        m_pending.erase(0, m_pendingStart);
        m_pendingStart = 0;
        char raw[kDecodeChunk];
        const size_t n = m_file.Read(raw, sizeof raw);
        m_utf16->Decode(raw, n, m_pending);
        if (n < sizeof raw) {
            m_utf16->Finish(m_pending);
            m_fileEnded = true;
        }
    }
    return TakePending(buffer, size);
}

size_t CPlaylistText::TakePending(char* buffer, size_t size)
{
    const size_t taken = std::min(size, m_pending.size() - m_pendingStart);
    std::memcpy(buffer, m_pending.data() + m_pendingStart, taken);
    m_pendingStart += taken;
    return taken;
}
