#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What an XML playlist's reader is told of the document, element by element, by the XML reader
// for a well-formed file or by the lenient scanner for one that is not. Element and attribute
// names come in lower case: the formats' own writers do not agree on letter case.
class CXmlHandler
{
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>; // name, decoded value

    virtual ~CXmlHandler() = default;
    virtual void StartElement(std::string_view name, const Attributes& attributes) = 0;
    virtual void EndElement(std::string_view name) = 0;
    virtual void Characters(std::string_view text) = 0;

    // The value of the attribute of that (lower-case) name, or nullptr.
    static const std::string* Find(const Attributes& attributes, std::string_view name)
    {
        for (const auto& [key, value] : attributes) {
            if (key == name) {
                return &value;
            }
        }
        return nullptr;
    }
};
