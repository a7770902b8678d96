#pragma once

#include <string>
#include <vector>

// Counts of one read in the singular. The catalogue holds each text as it reads for other counts;
// the program's English translation (res/zobrel_en.ts, Qt's numerus forms) holds the form for one.
namespace PluralForms {

// The text with the form of each %d chosen for its count, counts[i] for the i-th %d. The counts
// are worked from the last to the first: each source text in the translation has the count it
// decides as %n, those before it as %d and those after it as already chosen. A text or count
// without a translation keeps the catalogue's form.
std::string Choose(std::string text, const std::vector<int>& counts);

} // namespace PluralForms
