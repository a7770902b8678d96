#include "XmlPlaylistReader.h"

#include <algorithm>

#include <QByteArray>
#include <QXmlStreamReader>

#include "LenientXml.h"
#include "platform/FileError.h"
#include "platform/FileSystem.h"
#include "platform/ReadOnlyFile.h"

namespace {

constexpr int kMostNestedPlaylists = 8;

std::string ReadWhole(platform::ReadOnlyFile& file)
{
    std::string document;
    char block[65536];
    while (const size_t n = file.Read(block, sizeof block)) {
        document.append(block, n);
    }
    return document;
}

std::string LowerUtf8(QStringView name)
{
    return name.toString().toLower().toStdString();
}

} // namespace

bool CXmlPlaylistReader::ReadDocument(platform::ReadOnlyFile& file)
{
    m_reading = {platform::CanonicalPath(m_strPlaylistPath)};
    m_read = {m_reading.front()};
    Parse(ReadWhole(file));
    for (std::vector<std::string>& song : m_collected) {
        AddFirstFile(song);
    }
    m_collected.clear();
    return true;
}

bool CXmlPlaylistReader::ParseLine(std::string_view /*line*/, std::string& /*out*/)
{
    return false; // the document is always read whole
}

void CXmlPlaylistReader::AddSong(std::vector<std::string> candidates)
{
    if (!candidates.empty()) {
        m_collected.push_back(std::move(candidates));
    }
}

void CXmlPlaylistReader::Parse(const std::string& document)
{
    if (ReadOtherForm(document)) {
        return;
    }
    const size_t before = m_collected.size();
    const std::unordered_set<std::string> readBefore = m_read;
    if (!ReadStrictly(document, *this)) {
        // The lenient reading starts over, with the playlists that this one names not read yet.
        m_collected.resize(before);
        m_read = readBefore;
        Restart();
        LenientXml::Scan(document, *this);
    }
}

bool CXmlPlaylistReader::ReadNested(const std::string& path)
{
    // Each playlist is read once: playlists that name the next one ten times over, eight deep,
    // would otherwise give a hundred million songs from a few small files.
    const std::string canonical = platform::CanonicalPath(path);
    if (m_reading.size() >= kMostNestedPlaylists || canonical.empty() || !m_read.insert(canonical).second) {
        return false;
    }
    std::string document;
    try {
        platform::ReadOnlyFile file(path);
        document = ReadWhole(file);
    } catch (const platform::FileError&) {
        return false;
    }
    m_reading.push_back(canonical);
    Parse(document);
    m_reading.pop_back();
    return true;
}

// The whole document through Qt's XML reader: false, with the handler told only part of it, when
// the document is not well-formed.
bool CXmlPlaylistReader::ReadStrictly(const std::string& document, CXmlHandler& handler)
{
    QXmlStreamReader xml(QByteArray::fromRawData(document.data(), static_cast<qsizetype>(document.size())));
    Attributes attributes;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement: {
            attributes.clear();
            for (const QXmlStreamAttribute& attribute : xml.attributes()) {
                attributes.emplace_back(
                    LowerUtf8(attribute.qualifiedName()), attribute.value().toString().toStdString());
            }
            handler.StartElement(LowerUtf8(xml.name()), attributes);
            break;
        }
        case QXmlStreamReader::EndElement:
            handler.EndElement(LowerUtf8(xml.name()));
            break;
        case QXmlStreamReader::Characters:
            handler.Characters(xml.text().toString().toStdString());
            break;
        default:
            break;
        }
    }
    return !xml.hasError();
}
