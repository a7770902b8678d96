#include "playlist/SongList.h"

#include <gtest/gtest.h>

namespace {

// Paths come back byte for byte and in order, across the list's blocks, a path longer than a
// block and an empty one included.
TEST(SongList, KeepsEveryPathInOrder)
{
    CSongList list;
    std::vector<std::string> added;
    for (int i = 0; i < 50000; ++i) {
        added.push_back("/music/Artist " + std::to_string(i % 97) + "/" + std::to_string(i) + " - Song.mp3");
    }
    added.insert(added.begin() + 20000, std::string(3 << 20, 'x'));
    added.insert(added.begin() + 30000, std::string());
    added.push_back(std::string("with\0zero", 9));
    for (const std::string& path : added) {
        list.Add(path);
    }
    EXPECT_EQ(list.size(), added.size());
    EXPECT_EQ(list.ToStrings(), added);
    EXPECT_EQ(list[20000].size(), 3U << 20);

    list.clear();
    EXPECT_TRUE(list.empty());
    list.Add("/a.mp3");
    EXPECT_EQ(list.ToStrings(), std::vector<std::string> {"/a.mp3"});
}

} // namespace
