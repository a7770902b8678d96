#pragma once

#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestProfile.h"

// Writes bytes as a playlist file and reads it with the given reader, the mp3 filter on or off.
template <typename Reader>
std::vector<std::string> ReadPlaylist(
    const TempFolder& folder, const std::string& fileName, const std::string& bytes, bool mp3Only = false)
{
    TestProfile::StoreRawInt("ignore non mp3", mp3Only ? 1 : 0);
    Reader reader;
    reader.ReadPlaylist(folder.Write(fileName, bytes));
    return reader.GetSongs();
}
