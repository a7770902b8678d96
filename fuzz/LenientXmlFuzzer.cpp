// libFuzzer target: the lenient scanner of markup that is not well-formed XML, on its own. Element
// and attribute names reach the handler in lower case and never empty; decoding references never
// makes a text longer than it was written.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "playlist/LenientXml.h"
#include "playlist/XmlHandler.h"

namespace {

bool LowerCase(std::string_view name)
{
    for (const char c : name) {
        if (c >= 'A' && c <= 'Z') {
            return false;
        }
    }
    return true;
}

class CheckingHandler : public CXmlHandler
{
public:
    void StartElement(std::string_view name, const Attributes& attributes) override
    {
        Check(name);
        for (const auto& [key, value] : attributes) {
            Check(key);
        }
    }
    void EndElement(std::string_view name) override { Check(name); }
    void Characters(std::string_view text) override
    {
        if (LenientXml::DecodeReferences(text).size() > text.size()) {
            std::abort();
        }
    }

private:
    static void Check(std::string_view name)
    {
        if (name.empty() || !LowerCase(name)) {
            std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view document(reinterpret_cast<const char*>(data), size);
    CheckingHandler handler;
    LenientXml::Scan(document, handler);
    if (LenientXml::DecodeReferences(document).size() > document.size()) {
        std::abort();
    }
    return 0;
}
