#include "PluralForms.h"

#include <QString>
#include <QTranslator>

extern const unsigned char kEnglishFormsQm[];
extern const unsigned kEnglishFormsQmSize;

namespace PluralForms {

namespace {

const QTranslator& English()
{
    static const QTranslator* const translator = [] {
        auto* loaded = new QTranslator; // lives as long as the program: texts are formed until its end
        if (!loaded->load(kEnglishFormsQm, static_cast<int>(kEnglishFormsQmSize))) {
            qWarning("The English plural forms could not be loaded; counts of one read in the plural.");
        }
        return loaded;
    }();
    return *translator;
}

// Where the n-th "%d" (from 0) begins; npos when the text has fewer.
size_t CountAt(const std::string& text, size_t n)
{
    size_t at = text.find("%d");
    for (; n > 0 && at != std::string::npos; --n) {
        at = text.find("%d", at + 2);
    }
    return at;
}

} // namespace

std::string Choose(std::string text, const std::vector<int>& counts)
{
    for (size_t i = counts.size(); i-- > 0;) {
        const size_t at = CountAt(text, i);
        if (at == std::string::npos) {
            continue;
        }
        std::string source = text;
        source[at + 1] = 'n';
        // QTranslator picks the form and leaves %n as it stands; it becomes a %d again for Format.
        const QString form = English().translate("Messages", source.c_str(), nullptr, counts[i]);
        if (!form.isEmpty()) {
            text = form.toStdString();
            for (size_t n = text.find("%n"); n != std::string::npos; n = text.find("%n", n)) {
                text[n + 1] = 'd';
            }
        }
    }
    return text;
}

} // namespace PluralForms
