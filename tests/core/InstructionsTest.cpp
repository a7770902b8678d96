#include "app/Instructions.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/TestProfile.h"

namespace {

struct InstructionsCase
{
    const char* name;
    std::string targetDir;
    int split;
    int subdirs;
    int method;
    std::string middle; // from "copied to " to the first full stop
};

class InstructionsText : public ::testing::TestWithParam<InstructionsCase>
{
protected:
    void SetUp() override { TestProfile::Reset(); }
    void TearDown() override { TestProfile::Reset(); }
};

// The text tells where and how a drop will copy, read afresh from the stored settings.
TEST_P(InstructionsText, FollowsTheStoredSettings)
{
    const InstructionsCase& row = GetParam();
    TestProfile::StoreRaw("target directory", row.targetDir);
    TestProfile::StoreRawInt("split into subdirs", row.split);
    TestProfile::StoreRawInt("number of subdirs", row.subdirs);
    TestProfile::StoreRawInt("renumber method", row.method);
    EXPECT_EQ(Instructions::Compose(),
        "Drop your playlist file here. All its songs will be copied to " + row.middle
            + " Further options please review and change there.");
}

INSTANTIATE_TEST_SUITE_P(Cases, InstructionsText,
    ::testing::Values(InstructionsCase {"defaults", "", 1, 12, 3,
                          R"(12 subdirs in playlistdir/playlistname and be supplied with a new number prefix.)"},
        InstructionsCase {
            "folder_no_split_prefix", "C:\\Burn", 0, 12, 1, R"(C:\Burn and be supplied with a number prefix.)"},
        InstructionsCase {"folder_split_none", "C:\\Burn", 1, 2, 0, R"(2 subdirs in C:\Burn and not be renumbered.)"},
        InstructionsCase {"no_folder_replace", "", 0, 12, 2, R"(playlistdir/playlistname and be renumbered.)"},
        InstructionsCase {"unknown_method", "", 0, 12, 7, R"(playlistdir/playlistname and be .)"},
        InstructionsCase {"negative_method", "", 0, 12, -1, R"(playlistdir/playlistname and be .)"},
        InstructionsCase {
            "split_flag_two_is_off", "/burn", 2, 5, 3, "/burn and be supplied with a new number prefix."}),
    CaseName());

} // namespace
