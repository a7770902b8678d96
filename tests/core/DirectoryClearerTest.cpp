#include "platform/DirectoryClearer.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include "support/TempFolder.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

using platform::DirectoryClearer;

// A nested folder goes with everything in it: read-only files and read-only subfolders too.
TEST(DirectoryClearer, RemovesTheWholeTree)
{
    TempFolder temp;
    const std::string target = temp.MakeFolder("out");
    temp.Write("out/01/a.mp3", "a");
    const std::string readOnly = temp.Write("out/01/b.mp3", "b");
    ::chmod(readOnly.c_str(), 0444);
    temp.Write("out/02/deep/er/c.mp3", "c");
    ::chmod((temp / "out/02/deep").c_str(), 0555);

    const platform::ClearReport report = DirectoryClearer::Clear(target + "/");
    EXPECT_TRUE(report.Complete()) << report.firstLeft << ": " << report.firstReason;
    EXPECT_FALSE(fs::exists(target));
}

// A link inside, to a folder outside, goes as a link; the folder it points to keeps its files.
// A link loop is no trouble either, since no link is followed.
TEST(DirectoryClearer, RemovesLinksNotWhatTheyPointTo)
{
    TempFolder temp;
    const std::string outside = temp.Write("library/keep.mp3", "keep");
    const std::string target = temp.MakeFolder("out");
    fs::create_directory_symlink(temp / "library", target + "/library-link");
    fs::create_symlink(outside, target + "/file-link.mp3");
    fs::create_directory_symlink(target + "/loop", target + "/loop");

    EXPECT_TRUE(DirectoryClearer::Clear(target).Complete());
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_EQ(ReadWholeFile(outside), "keep");
}

// When the folder itself is a link, only the link goes.
TEST(DirectoryClearer, FolderThatIsALinkLosesOnlyTheLink)
{
    TempFolder temp;
    const std::string song = temp.Write("library/keep.mp3", "keep");
    const std::string target = temp / "out";
    fs::create_directory_symlink(temp / "library", target);

    EXPECT_TRUE(DirectoryClearer::Clear(target + "/").Complete());
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_EQ(ReadWholeFile(song), "keep");
}

// A file standing where the folder should be is not the user's folder to erase: it stays, reported.
TEST(DirectoryClearer, FileInPlaceOfTheFolderStays)
{
    TempFolder temp;
    const std::string file = temp.Write("out", "not a folder");
    const platform::ClearReport report = DirectoryClearer::Clear(file + "/");
    EXPECT_EQ(report.leftCount, 1U);
    EXPECT_EQ(report.firstLeft, file);
    EXPECT_EQ(report.firstReason, "Not a directory");
    EXPECT_EQ(ReadWholeFile(file), "not a folder");
}

// A mount point inside belongs to another file system: the clearing leaves it and what it holds,
// goes on with the rest, and reports what had to stay.
TEST(DirectoryClearer, StaysOnItsOwnFileSystem)
{
    TempFolder temp;
    const std::string target = temp.MakeFolder("out");
    const std::string mountPoint = temp.MakeFolder("out/mounted");
    temp.Write("out/other.mp3", "x");
    const TmpfsMount mount(mountPoint, 1 << 20);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    temp.Write("out/mounted/precious.mp3", "precious");

    const platform::ClearReport report = DirectoryClearer::Clear(target);
    EXPECT_EQ(report.leftCount, 1U);
    EXPECT_EQ(report.firstLeft, mountPoint);
    EXPECT_FALSE(fs::exists(target + "/other.mp3"));
    EXPECT_EQ(ReadWholeFile(mountPoint + "/precious.mp3"), "precious");
}

// A folder that is not there is nothing to clear and no failure.
TEST(DirectoryClearer, MissingFolderIsNoFailure)
{
    TempFolder temp;
    EXPECT_TRUE(DirectoryClearer::Clear(temp / "nothing").Complete());
}

// A bind mount of a folder of the same file system is a mount point too: the folder it shows
// keeps its files.
TEST(DirectoryClearer, LeavesABindMountOfTheSameFileSystemAlone)
{
    TempFolder temp;
    const std::string outside = temp.Write("library/precious.mp3", "precious");
    const std::string target = temp.MakeFolder("out");
    const std::string mountPoint = temp.MakeFolder("out/bound");
    if (!TmpfsMount::EnterPrivateMountNamespace()
        || ::mount((temp / "library").c_str(), mountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "mounting needs root";
    }

    const platform::ClearReport report = DirectoryClearer::Clear(target);
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    EXPECT_EQ(report.leftCount, 1U);
    EXPECT_EQ(report.firstLeft, mountPoint);
    EXPECT_EQ(ReadWholeFile(outside), "precious");
}

} // namespace
