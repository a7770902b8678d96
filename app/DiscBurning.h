#pragma once

#include <string>

class CJobWindow;

// Discs made earlier, burned as they are, told in the job's window: an ISO image as a data disc,
// read back and compared; the CUE sheet of a raw image as an Audio CD in one go, with the CD-TEXT
// file beside it or else the sheet's own text.
namespace DiscBurning {

// Whether the file is such a disc: an image, or a sheet of one raw image (a sheet of songs is a
// playlist).
bool IsDisc(const std::string& path);

// The question before burning it: "Burn Road.cue (18 tracks, 71:04) on /dev/sr0?"; empty where
// the disc cannot be burned, why then saying why (a sheet's line that cannot be burned, an Audio
// CD for a file).
std::string Question(const std::string& disc, const std::string& drive, std::string& why);

// Burns the disc onto the drive, its share shown as it goes; true when it was burned, else false
// with the job's last word shown.
bool Burn(const std::string& disc, const std::string& drive, CJobWindow& window);

} // namespace DiscBurning
