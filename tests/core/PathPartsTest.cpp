#include "platform/PathParts.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>

#include "platform/FileSystem.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"

using platform::PathParts;

namespace {

struct SplitCase
{
    const char* name;
    std::string path;
    PathParts expected;
};

class PathSplit : public ::testing::TestWithParam<SplitCase>
{
};

// Splitting cuts drive, folder, file name and extension at the places the playlists rely on.
TEST_P(PathSplit, CutsTheFourParts)
{
    const PathParts parts = PathParts::Split(GetParam().path);
    EXPECT_EQ(parts.drive, GetParam().expected.drive);
    EXPECT_EQ(parts.dir, GetParam().expected.dir);
    EXPECT_EQ(parts.fname, GetParam().expected.fname);
    EXPECT_EQ(parts.ext, GetParam().expected.ext);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathSplit,
    ::testing::Values(SplitCase {"windows_path", R"(C:\Music\Road.m3u)", {"C:", R"(\Music\)", "Road", ".m3u"}},
        SplitCase {"native_path", "/home/me/Road.m3u", {"", "/home/me/", "Road", ".m3u"}},
        SplitCase {"mixed_separators", R"(a/b\c.mp3)", {"", R"(a/b\)", "c", ".mp3"}},
        SplitCase {"last_dot_only", "/x/Song.live.mp3", {"", "/x/", "Song.live", ".mp3"}},
        SplitCase {"dot_in_folder_only", "/x.y/Song", {"", "/x.y/", "Song", ""}},
        SplitCase {"only_an_extension", "/x/.m3u", {"", "/x/", "", ".m3u"}},
        SplitCase {"drive_alone", "D:", {"D:", "", "", ""}},
        SplitCase {"network_path", R"(\\server\share\Song.mp3)", {"", R"(\\server\share\)", "Song", ".mp3"}},
        SplitCase {"name_only", "Song.mp3", {"", "", "Song", ".mp3"}}, SplitCase {"empty", "", {"", "", "", ""}},
        SplitCase {"utf8_name", "/Musik/Björk – Jóga.mp3", {"", "/Musik/", "Björk – Jóga", ".mp3"}}),
    CaseName());

struct JoinCase
{
    const char* name;
    PathParts parts;
    std::string expected;
};

class PathJoin : public ::testing::TestWithParam<JoinCase>
{
};

// Joining adds a separator after the folder and a dot before the extension only where missing.
TEST_P(PathJoin, PutsThePartsTogether)
{
    EXPECT_EQ(GetParam().parts.Join(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, PathJoin,
    ::testing::Values(JoinCase {"folder_gets_separator", {"", "/music/Road", "", ""}, "/music/Road/"},
        JoinCase {"slash_not_doubled", {"", "/music/", "Song", ".mp3"}, "/music/Song.mp3"},
        JoinCase {"backslash_kept_as_end", {"", R"(\Music\)", "Song", ".mp3"}, R"(\Music\Song.mp3)"},
        JoinCase {"drive_letter_and_colon", {"C:", R"(\Music\)", "Song", ".mp3"}, R"(C:\Music\Song.mp3)"},
        JoinCase {"extension_gets_dot", {"", "", "Song", "mp3"}, "Song.mp3"},
        JoinCase {"all_empty", {"", "", "", ""}, ""}),
    CaseName());

// A path far beyond the old 260-byte limit stays whole through a split and a join.
TEST(PathParts, LongPathIsNeverCut)
{
    std::string folder = "/";
    folder.append(300, 'f').append("/").append(300, 'g').append("/");
    std::string path = folder;
    path.append(400, 'n').append(".mp3");
    const PathParts parts = PathParts::Split(path);
    EXPECT_EQ(parts.dir, folder);
    EXPECT_EQ(parts.fname.size(), 400U);
    EXPECT_EQ(parts.Join(), path);
}

} // namespace

namespace {

// Paths are shown as the file system resolves them: "." and ".." parts go, lexically, except a
// ".." after a symbolic link, which leaves the folder the link leads to; other links stay written.
TEST(ResolvedPath, DropsDotPartsAsTheFileSystemDoes)
{
    const TempFolder temp;
    temp.MakeFolder("real/sub");
    std::filesystem::create_directory_symlink(temp / "real/sub", temp / "link");
    const std::pair<std::string, std::string> cases[] = {
        {"/music/Playlists/../Songs/a.mp3", "/music/Songs/a.mp3"},
        {"/music/./Songs/./a.mp3", "/music/Songs/a.mp3"},
        {"/music/a/b/../../c.mp3", "/music/c.mp3"},
        {"/../a.mp3", "/a.mp3"},
        {"/music/..", "/"},
        {"/music//Songs/a.mp3", "/music//Songs/a.mp3"}, // nothing to resolve: as written
        {"relative/../a.mp3", "relative/../a.mp3"},
        {temp / "link/../f.mp3", temp / "real/f.mp3"},
        {temp / "link/x/../f.mp3", temp / "link/f.mp3"},
    };
    for (const auto& [path, resolved] : cases) {
        EXPECT_EQ(platform::ResolvedPath(path), resolved) << path;
    }
}

// A small file (a manifest, the settings) is read whole at the size it had when opened, and read
// on where it holds more than that size said: one that grew meanwhile, or a file of /proc, whose
// size says 0. Beyond the limit it is no such file.
TEST(ReadSmallFile, ReadsWhatTheFileHoldsUpToTheLimit)
{
    const TempFolder temp;
    const std::string text(100 * 1024 + 7, 'm');
    const std::string path = temp.Write("manifest", text);
    EXPECT_EQ(platform::ReadSmallFile(path, text.size()), text);
    EXPECT_EQ(platform::ReadSmallFile(path, text.size() - 1), std::nullopt);
    EXPECT_EQ(platform::ReadSmallFile(temp.Write("empty", ""), 10), std::string());

    const std::optional<std::string> status = platform::ReadSmallFile("/proc/self/status", 1 << 20);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(status->starts_with("Name:")) << *status;
    EXPECT_NE(status->find("\nPid:"), std::string::npos) << *status;
    EXPECT_TRUE(status->ends_with('\n')) << *status;
}

} // namespace
