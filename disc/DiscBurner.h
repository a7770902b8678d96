#pragma once

#include <functional>
#include <string>
#include <vector>

// Burns disc images with libburn: onto an optical drive ("/dev/sr0"), or, in tests and for those
// who want a file, onto libburn's pseudo-drive of a file ("stdio:/path/disc.iso"), through the same
// code. The disc must be blank and have room for the image; the image is written, read back from
// the disc and compared, and the tray opened for the next disc.
class CDiscBurner
{
public:
    // The drives that libburn finds (their addresses), for the user to choose from; empty when
    // this machine has none.
    static std::vector<std::string> Drives();

    // Burns the image onto the disc in drive. progress is told the share written (0 to 1) now and
    // then, and 1 once it is all written, before it is read back; stop, asked as often, ends the
    // burn as libburn ends it safely. 0, or -1 with the reason.
    static int Burn(const std::string& drive, const std::string& image, const std::function<void(double)>& progress,
        const std::function<bool()>& stop, std::string& reason);
};
