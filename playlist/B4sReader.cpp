#include "B4sReader.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QXmlStreamReader>

#include "platform/ReadOnlyFile.h"
#include "platform/TextEncoding.h"

namespace {

constexpr std::string_view kEntryMarker = "<entry Playstring=\"file:";
constexpr std::string_view kReferenceStart = "&#x";

// Replaces every occurrence of from, left to right, without searching inserted text again; in one
// pass into a new text.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    size_t at = text.find(from);
    if (at == std::string::npos) {
        return;
    }
    std::string replaced;
    replaced.reserve(text.size());
    size_t done = 0;
    for (; at != std::string::npos; at = text.find(from, done)) {
        replaced.append(text, done, at - done).append(to);
        done = at + from.size();
    }
    replaced.append(text, done, std::string::npos);
    text.swap(replaced);
}

} // namespace

// The XML reader decodes every reference and entity and reads the file's own encoding; it is fed
// block by block, so that a large file is never held whole.
bool CB4sReader::ReadDocument(platform::ReadOnlyFile& file)
{
    QXmlStreamReader xml;
    std::vector<std::string> entries;
    const auto block = std::make_unique<char[]>(kBlockSize);
    bool fileEnded = false;
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Invalid) {
            if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError || fileEnded) {
                return false; // no well-formed XML
            }
            const size_t n = file.Read(block.get(), kBlockSize);
            fileEnded = n < kBlockSize;
            xml.addData(QByteArray(block.get(), static_cast<qsizetype>(n)));
        } else if (token == QXmlStreamReader::EndDocument) {
            break;
        } else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1StringView("entry")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            if (attributes.hasAttribute(QLatin1StringView("Playstring"))) {
                entries.push_back(attributes.value(QLatin1StringView("Playstring")).toUtf8().toStdString());
            }
        }
    }
    for (const std::string& entry : entries) {
        AddEntry(entry);
    }
    return true;
}

bool CB4sReader::ParseLine(std::string_view line, std::string& out)
{
    const size_t marker = line.find(kEntryMarker);
    if (marker == std::string_view::npos) {
        return false;
    }
    std::string_view path = line.substr(marker + kEntryMarker.size());
    path = path.substr(0, path.size() < 2 ? 0 : path.size() - 2);
    if (path.empty()) {
        return false;
    }
    // The entry keeps its "file:", so that it is read as every format reads file addresses.
    out.assign("file:").append(path);
    if (!DecodeReferences(out)) {
        return false;
    }
    ReplaceAll(out, "&apos;", "'");
    ReplaceAll(out, "&amp;", "&"); // last, so that "&amp;#x41;" stays "&#x41;"
    return true;
}

// One pass from left to right: a reference is decoded once its ";" comes, and its character is
// read next, before the rest of the text, so that it may start or end a new reference with the
// text around it (the leftmost open reference always first). Linear in the text's length.
bool CB4sReader::DecodeReferences(std::string& text)
{
    std::string& out = m_decoded;
    out.clear();
    std::string decoded;             // a decoded character not yet read, its last byte first
    size_t open = std::string::npos; // where the leftmost reference not yet closed starts in out
    for (size_t next = 0; next < text.size() || !decoded.empty();) {
        char c = 0;
        if (!decoded.empty()) {
            c = decoded.back();
            decoded.pop_back();
        } else {
            c = text[next++];
        }
        out.push_back(c);
        if (open == std::string::npos) {
            if (out.ends_with(kReferenceStart)) {
                open = out.size() - kReferenceStart.size();
            }
            continue;
        }
        if (c != ';') {
            continue;
        }
        // The digits as strtoul reads them in base 16: blanks skipped, stopping at a non-digit.
        m_reference.assign(out, open + kReferenceStart.size(), out.size() - open - kReferenceStart.size() - 1);
        const unsigned long codePoint = std::strtoul(m_reference.c_str(), nullptr, 16);
        out.resize(open);
        open = std::string::npos;
        if (codePoint != 0) {
            platform::AppendUtf8(decoded, codePoint > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(codePoint));
            std::reverse(decoded.begin(), decoded.end());
        }
    }
    if (open != std::string::npos) {
        return false;
    }
    text.swap(out);
    return true;
}
