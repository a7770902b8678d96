#include "B4sReader.h"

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

// Replaces every occurrence of from, left to right, without searching inserted text again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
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

// A decoded character may start a new reference with the text after it; the next pass, searching
// from the start, decodes that too. Each pass shortens the text, so the loop ends.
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
        const unsigned long codePoint = std::strtoul(digits.c_str(), nullptr, 16);
        std::string character;
        if (codePoint != 0) {
            platform::AppendUtf8(character, codePoint > 0x10FFFF ? 0xFFFD : static_cast<char32_t>(codePoint));
        }
        ReplaceAll(text, m_reference, character);
    }
    return true;
}
