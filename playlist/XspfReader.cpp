#include "XspfReader.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "PlaylistEntry.h"
#include "platform/TextCompare.h"
#include "platform/TextEncoding.h"

namespace {

// "file:", "http:": letters, digits, "+", "-" or "." after a letter, then ":". One letter and a
// colon is a Windows drive.
bool HasScheme(std::string_view address)
{
    const size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(address[0]))) {
        return false;
    }
    for (size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(address[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return false;
        }
    }
    return true;
}

// An address with its "." and ".." segments taken off as an address's are: "a/b/../c" is "a/c",
// whether or not a folder "b" exists. What comes before the path ("file://host") stays; a ".."
// of a relative address that has nothing left to take off stays too, for the playlist's folder.
std::string WithoutDotSegments(std::string_view address)
{
    size_t start = HasScheme(address) ? address.find(':') + 1 : 0;
    if (address.substr(start).starts_with("//")) {
        start = std::min(address.find('/', start + 2), address.size());
    }
    std::string_view path = address.substr(start);
    const bool rooted = path.starts_with('/');
    path.remove_prefix(rooted ? 1 : 0);
    std::vector<std::string_view> segments;
    bool folder = false; // the address ends in "/", ".", or ".."
    while (true) {
        const size_t slash = std::min(path.find('/'), path.size());
        const std::string_view segment = path.substr(0, slash);
        const bool last = slash == path.size();
        folder = last && (segment.empty() || segment == "." || segment == "..");
        if (segment == "..") {
            if (!segments.empty() && segments.back() != "..") {
                segments.pop_back();
            } else if (!rooted) {
                segments.push_back(segment);
            }
        } else if (segment != "." && !(last && segment.empty())) {
            segments.push_back(segment);
        }
        if (last) {
            break;
        }
        path.remove_prefix(slash + 1);
    }
    std::string resolved(address.substr(0, start));
    resolved += rooted ? "/" : "";
    for (size_t i = 0; i < segments.size(); ++i) {
        resolved.append(i > 0 ? "/" : "").append(segments[i]);
    }
    return folder && !segments.empty() ? resolved + "/" : resolved;
}

// A relative address read against a base: the base up to its last "/", then the address, its
// dot segments taken off.
std::string Resolve(std::string_view address, std::string_view base)
{
    if (base.empty() || address.empty() || HasScheme(address) || address.front() == '/' || address.front() == '\\'
        || PlaylistEntry::IsWindowsDrivePath(address)) {
        return std::string(address);
    }
    const size_t slash = base.rfind('/');
    std::string resolved(slash == std::string_view::npos ? std::string_view() : base.substr(0, slash + 1));
    return WithoutDotSegments(resolved.append(address));
}

// The path of a "file:" address as written, its escapes not decoded: for names with a "%" that
// the writer did not escape.
std::string LiteralPathOf(std::string_view address)
{
    std::string_view rest = address.substr(5);
    if (rest.starts_with("//")) {
        const size_t slash = rest.find('/', 2);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    return std::string(rest);
}

} // namespace

void CXspfReader::StartElement(std::string_view name, const Attributes& attributes)
{
    std::string base = m_levels.empty() ? std::string() : m_levels.back().base;
    if (const std::string* own = Find(attributes, "xml:base")) {
        base = Resolve(*own, base);
    }
    m_levels.push_back({std::string(name), std::move(base)});
    if (name == "track") {
        m_inTrack = true;
        m_candidates.clear();
    } else if (name == "location" && m_inTrack) {
        m_inLocation = true;
        m_text.clear();
    }
}

void CXspfReader::EndElement(std::string_view name)
{
    if (name == "location" && m_inLocation) {
        AddLocation(PlaylistEntry::TrimBlanks(m_text));
        m_inLocation = false;
    } else if (name == "track" && m_inTrack) {
        AddSong(std::move(m_candidates));
        m_candidates.clear();
        m_inTrack = false;
    }
    // The element's level and any that a file that is not well-formed left open inside it.
    for (size_t i = m_levels.size(); i > 0; --i) {
        if (m_levels[i - 1].name == name) {
            m_levels.resize(i - 1);
            break;
        }
    }
}

void CXspfReader::Characters(std::string_view text)
{
    if (m_inLocation) {
        m_text.append(text);
    }
}

void CXspfReader::Restart()
{
    m_levels.clear();
    m_inTrack = false;
    m_inLocation = false;
    m_candidates.clear();
}

void CXspfReader::AddLocation(std::string_view location)
{
    if (location.empty()) {
        return;
    }
    const std::string base = m_levels.empty() ? std::string() : m_levels.back().base;
    // A whole address escaped once more ("file%3A///Music/a.flac", "http%3A//radio") is that
    // address: a file's, or a stream's, which is no song.
    std::string decoded;
    const size_t colon = location.find("%3");
    if (colon != std::string_view::npos && colon < 12 && platform::DecodePercentEscapes(location, decoded)
        && HasScheme(decoded)) {
        m_candidates.push_back(Resolve(decoded, base));
        return;
    }
    std::string resolved = Resolve(location, base);
    // Only a "%" makes the address as written differ from what it names.
    const bool literalDiffers
        = platform::StartsWithNoCase(resolved, "file:") && resolved.find('%') != std::string::npos;
    std::string literal = literalDiffers ? LiteralPathOf(resolved) : std::string();
    m_candidates.push_back(std::move(resolved));
    if (!literal.empty()) {
        m_candidates.push_back(std::move(literal));
    }
}
