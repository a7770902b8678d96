#pragma once

#include <string>
#include <vector>

// The text an Audio CD shows on a player's display (CD-TEXT): the disc's title and performer and
// each track's, in one block of Latin-1 text, as libburn packs it for the disc's lead-in.
struct CdText
{
    struct Names
    {
        std::string title;
        std::string performer;
    };
    Names disc;                // Latin-1, as AudioCdLayout::CdText makes it
    std::vector<Names> tracks; // the same, one a track in order

    // The packs of 18 bytes each; empty where libburn could not make them (reason says why).
    std::string Packs(std::string& reason) const;

    // The packs as the file that burning programs take as a CD-TEXT file: the packs' length and two,
    // in two bytes big-endian, two zero bytes, then the packs.
    static std::string File(const std::string& packs);

private:
    std::string PacksWithin(size_t most) const;
};
