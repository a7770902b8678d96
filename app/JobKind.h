#pragma once

#include <string>
#include <vector>

class CJobSettings;

// What a job makes, as its settings resolve it: the one place where they are combined. A disc size
// and burning belong to a disc (a data image or an Audio CD) and make none on their own; an Audio
// CD and an image exclude each other (where both are stored, the Audio CD); a setting that the
// destination does not use is named, never dropped without a word.
struct CJobKind
{
    enum class Makes { kFolder, kImage, kAudioCd };

    static CJobKind Of(const CJobSettings& settings);

    Makes makes = Makes::kFolder;
    std::string disc;                // the size of each disc; empty: one image (or no disc at all)
    bool burns = false;              // the discs are burned
    std::vector<std::string> unused; // the settings, as the store names them, that take no part

    bool MakesDisc() const { return makes != Makes::kFolder; }
};
