/*
 * Counts open seq elements, so that media outside them adds no song.
 */
#include "WplReader.h"

void CWplReader::StartElement(std::string_view name, const Attributes& attributes)
{
    if (name == "seq") {
        ++m_inSequence;
    } else if (name == "media" && m_inSequence > 0) {
        if (const std::string* source = Find(attributes, "src")) {
            AddSong({*source});
        }
    }
}

void CWplReader::EndElement(std::string_view name)
{
    // A stray end tag giving -1 would make the next seq's songs be skipped.
    if (name == "seq" && m_inSequence > 0) {
        --m_inSequence;
    }
}
