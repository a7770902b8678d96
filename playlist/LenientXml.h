#pragma once

#include <string_view>

class CXmlHandler;

// Reads markup the way players read playlists that are not well-formed XML: tags are found by
// their angle brackets, end tags need not match their start tags (nor their letter case), a "&"
// that starts no known reference stays as it is, attribute values may be unquoted, and comments,
// processing instructions and declarations are passed over wherever they stand. CDATA sections are
// text. Never fails: what cannot be read as markup is text.
namespace LenientXml {

void Scan(std::string_view document, CXmlHandler& handler);

// The text with the five named references and numeric character references decoded; anything
// else that starts with "&" is kept as written.
std::string DecodeReferences(std::string_view text);

} // namespace LenientXml
