#include "B4sReader.h"

#include <algorithm>
#include <cstdlib>

#include "platform/PathParts.h"

namespace {

constexpr std::string_view kEntryMarker = "<entry Playstring=\"file:";
constexpr std::string_view kReferenceStart = "&#x";

// Replaces every occurrence of from, left to right, without searching inserted text again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

} // namespace

bool CB4sReader::ParseLine(std::string_view line, std::string& out)
{
    const size_t marker = line.find(kEntryMarker);
    if (marker == std::string_view::npos) {
        return false;
    }
    out.assign(line.substr(marker + kEntryMarker.size()));
    out.resize(out.size() < 2 ? 0 : out.size() - 2);
    if (!DecodeReferences(out)) {
        return false;
    }
    ReplaceAll(out, "&apos;", "'");
    ReplaceAll(out, "&amp;", "&"); // last, so that "&amp;#x41;" stays "&#x41;"
    std::replace(out.begin(), out.end(), '\\', platform::kNativeSeparator);
    return true;
}

// A decoded byte may start a new reference with the text after it; the next pass, searching from
// the start, decodes that too. Each pass shortens the text, so the loop ends.
bool CB4sReader::DecodeReferences(std::string& text)
{
    for (size_t start = text.find(kReferenceStart); start != std::string::npos; start = text.find(kReferenceStart)) {
        const size_t end = text.find(';', start + 1);
        if (end == std::string::npos) {
            return false;
        }
        m_reference.assign(text, start, end + 1 - start);
        // The digits as strtoul reads them in base 16: blanks skipped, stopping at a non-digit.
        const std::string digits = m_reference.substr(kReferenceStart.size(), m_reference.size() - 4);
        const auto byte = static_cast<char>(std::strtoul(digits.c_str(), nullptr, 16) & 0xFF);
        ReplaceAll(text, m_reference, byte == '\0' ? std::string_view() : std::string_view(&byte, 1));
    }
    return true;
}
