/*
 * Walks a document once from left to right and reports tags and text to a handler, accepting
 * markup that a strict XML reader would reject. Scan cuts out each piece, Tag splits a tag into
 * name and attributes, and DecodeReferences decodes text and attribute values, but not CDATA.
 * Nothing is remembered between tags, so an end without a start is reported like any other, and
 * matching them is the handler's work. A construct left open runs to the end of the document.
 */
#include "LenientXml.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "XmlHandler.h"
#include "platform/TextCompare.h"
#include "platform/TextEncoding.h"

namespace LenientXml {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Tag and attribute names pass through here, so handlers can compare them with lower-case literals
// such as "entry" whatever the file's spelling.
std::string Lower(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return platform::LowerAscii(c); });
    return lower;
}

// The attributes of a start tag's inside after its name: name="value", name='value', name=value
// or a bare name.
CXmlHandler::Attributes ReadAttributes(std::string_view inside)
{
    CXmlHandler::Attributes attributes;
    size_t at = 0;
    while (at < inside.size()) {
        // Slashes count as blanks here, so the "/" that closes an empty element does not become an
        // attribute.
        while (at < inside.size() && (IsSpace(inside[at]) || inside[at] == '/')) {
            ++at;
        }
        const size_t nameStart = at;
        while (at < inside.size() && !IsSpace(inside[at]) && inside[at] != '=' && inside[at] != '/') {
            ++at;
        }
        // A stray "=" gives an empty name too; without this break the position would never move
        // and the loop would not end.
        if (at == nameStart) {
            break;
        }
        std::string name = Lower(inside.substr(nameStart, at - nameStart));
        while (at < inside.size() && IsSpace(inside[at])) {
            ++at;
        }
        std::string value;
        if (at < inside.size() && inside[at] == '=') {
            ++at;
            while (at < inside.size() && IsSpace(inside[at])) {
                ++at;
            }
            if (at < inside.size() && (inside[at] == '"' || inside[at] == '\'')) {
                const char quote = inside[at++];
                const size_t end = std::min(inside.find(quote, at), inside.size());
                value = DecodeReferences(inside.substr(at, end - at));
                // With no closing quote this lands one past the end, which the loop conditions
                // allow for.
                at = end + 1;
            } else {
                const size_t start = at;
                // Only a blank ends an unquoted value, so the slashes of an address stay in it.
                while (at < inside.size() && !IsSpace(inside[at])) {
                    ++at;
                }
                value = DecodeReferences(inside.substr(start, at - start));
            }
        }
        attributes.emplace_back(std::move(name), std::move(value));
    }
    return attributes;
}

void Tag(std::string_view inside, CXmlHandler& handler)
{
    const bool end = inside.starts_with('/');
    if (end) {
        inside.remove_prefix(1);
    }
    const bool empty = inside.ends_with('/');
    size_t nameEnd = 0;
    while (nameEnd < inside.size() && !IsSpace(inside[nameEnd]) && inside[nameEnd] != '/') {
        ++nameEnd;
    }
    const std::string name = Lower(inside.substr(0, nameEnd));
    if (name.empty()) {
        return;
    }
    if (end) {
        handler.EndElement(name);
        return;
    }
    handler.StartElement(name, ReadAttributes(inside.substr(nameEnd)));
    // An empty element gives the same two calls as a start tag followed at once by its end tag.
    if (empty) {
        handler.EndElement(name);
    }
}

} // namespace

// Decoded characters are not read again: "&amp;lt;" becomes "&lt;", not "<".
std::string DecodeReferences(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> kNamed[]
        = {{"amp;", '&'}, {"lt;", '<'}, {"gt;", '>'}, {"quot;", '"'}, {"apos;", '\''}};
    std::string out;
    out.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        if (text[at] != '&') {
            out.push_back(text[at++]);
            continue;
        }
        const std::string_view rest = text.substr(at + 1);
        bool decoded = false;
        for (const auto& [name, c] : kNamed) {
            if (rest.starts_with(name)) {
                out.push_back(c);
                at += 1 + name.size();
                decoded = true;
                break;
            }
        }
        if (!decoded && rest.starts_with('#')) {
            const bool hex = rest.size() > 1 && (rest[1] == 'x' || rest[1] == 'X');
            const size_t digits = hex ? 2 : 1;
            const size_t semicolon = rest.find(';');
            unsigned long code = 0;
            // At least one character must stand before the ";". For "&#x41;", digits is 2,
            // semicolon is 4 and code becomes 0x41, an "A"; the position then moves on by all 6
            // characters.
            if (semicolon != std::string_view::npos && semicolon > digits) {
                const auto [end, error]
                    = std::from_chars(rest.data() + digits, rest.data() + semicolon, code, hex ? 16 : 10);
                // The number must reach right up to the ";", so "&#12a;" stays as written, as do
                // zero, an overflow and values beyond Unicode's range.
                if (error == std::errc() && end == rest.data() + semicolon && code > 0 && code <= 0x10FFFF) {
                    platform::AppendUtf8(out, static_cast<char32_t>(code));
                    at += 1 + semicolon + 1;
                    decoded = true;
                }
            }
        }
        if (!decoded) {
            out.push_back(text[at++]); // a raw "&", as many writers leave it
        }
    }
    return out;
}

void Scan(std::string_view document, CXmlHandler& handler)
{
    size_t at = 0;
    while (at < document.size()) {
        const size_t open = document.find('<', at);
        const size_t textEnd = std::min(open, document.size());
        if (textEnd > at) {
            // The decoded text is a temporary, so a handler must copy what it keeps. A comment or
            // CDATA section splits the text around it into several calls.
            handler.Characters(DecodeReferences(document.substr(at, textEnd - at)));
        }
        if (open == std::string_view::npos) {
            return;
        }
        const std::string_view rest = document.substr(open);
        // Comments and CDATA must be tested before the plain "<!" below, which would match them
        // too and end them at their first ">".
        if (rest.starts_with("<!--")) {
            const size_t end = document.find("-->", open + 4);
            at = end == std::string_view::npos ? document.size() : end + 3;
        } else if (rest.starts_with("<![CDATA[")) {
            const size_t end = document.find("]]>", open + 9);
            const size_t stop = end == std::string_view::npos ? document.size() : end;
            handler.Characters(document.substr(open + 9, stop - open - 9));
            at = end == std::string_view::npos ? document.size() : end + 3;
        } else if (rest.starts_with("<?") || rest.starts_with("<!")) {
            const size_t end = document.find('>', open);
            at = end == std::string_view::npos ? document.size() : end + 1;
        } else {
            // A quoted ">" inside an attribute value does not end the tag.
            size_t end = open + 1;
            char quote = 0;
            for (; end < document.size(); ++end) {
                const char c = document[end];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // When no ">" was found, end equals the document's size: the rest is still reported as
            // a tag, and the next position ends the loop.
            Tag(document.substr(open + 1, std::min(end, document.size()) - open - 1), handler);
            at = end + 1;
        }
    }
}

} // namespace LenientXml
