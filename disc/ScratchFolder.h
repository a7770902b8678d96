#pragma once

#include <string>

#include "platform/DirectoryClearer.h"

// The hidden folder beside a file that a disc job writes (".zobrel-image-Road.iso/" beside
// "Road.iso"), where what must be made for it is made: the job's folder. Once taken, it goes
// however the job ends: what the job wrote stands alone.
class CScratchFolder
{
public:
    explicit CScratchFolder(const std::string& beside);
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;

    // The folder, with a separator at its end.
    const std::string& Path() const { return m_path; }

    // The folder is this job's from now on: what a job killed on its way left there goes; the
    // report says what had to stay.
    platform::ClearReport Take();

private:
    std::string m_path;
    bool m_owned = false;
};
