#pragma once

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "TestProfile.h"

// Writes bytes as a playlist file and reads it with the given reader, the mp3 filter on or off.
template <typename Reader>
std::vector<std::string> ReadPlaylist(
    const TempFolder& folder, const std::string& fileName, const std::string& bytes, bool mp3Only = false)
{
    Reader reader;
    reader.ReadPlaylist(folder.Write(fileName, bytes), mp3Only);
    return reader.GetSongs().ToStrings();
}

// One row of a format's line table: a line, and the song path it gives ("{dir}" standing for the
// playlist's folder) or none when it is rejected.
struct PlaylistLineCase
{
    const char* name;
    std::string line;
    std::optional<std::string> expected;
};

// Reads each row's line, CRLF-ended, as a one-line playlist of the reader's format.
template <typename Reader>
class PlaylistLineTest : public ::testing::TestWithParam<PlaylistLineCase>
{
protected:
    void SetUp() override { TestProfile::Reset(); }
    void TearDown() override { TestProfile::Reset(); }

    void ExpectTheRowsResult(const std::string& fileName)
    {
        const auto songs = ReadPlaylist<Reader>(m_temp, fileName, GetParam().line + "\r\n");
        if (GetParam().expected) {
            std::string expected = *GetParam().expected;
            if (const size_t at = expected.find("{dir}"); at != std::string::npos) {
                expected.replace(at, 5, m_temp.Path() + "/");
            }
            EXPECT_EQ(songs, std::vector<std::string> {expected});
        } else {
            EXPECT_TRUE(songs.empty());
        }
    }

    TempFolder m_temp;
};
