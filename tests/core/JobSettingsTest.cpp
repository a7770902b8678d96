#include "app/JobSettings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

#include <QLockFile>
#include <QString>

#include "platform/ConfFile.h"
#include "platform/ProfileStore.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/TmpfsMount.h"

namespace {

class JobSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { TestProfile::Reset(); }
    void TearDown() override { TestProfile::Reset(); }
};

// On the first start the store is empty: every value loads its default, and the record's end
// writes all seven, the empty folder as an empty string.
TEST_F(JobSettingsTest, FirstStartLoadsDefaultsAndWritesAllSeven)
{
    {
        const CJobSettings settings;
        EXPECT_EQ(settings.m_strTargetDir, "");
        EXPECT_FALSE(settings.m_bIgnoreMissing);
        EXPECT_TRUE(settings.m_bCleanTargetDir);
        EXPECT_TRUE(settings.m_bSplitIntoSubdirs);
        EXPECT_TRUE(settings.m_bIgnoreNonMp3);
        EXPECT_EQ(settings.m_nRenumberMethod, 3);
        EXPECT_EQ(settings.m_nSubdirCount, 12);
    }
    EXPECT_TRUE(TestProfile::Has("target directory"));
    EXPECT_EQ(TestProfile::Raw("target directory"), "");
    EXPECT_EQ(TestProfile::Raw("ignore missing files"), "0");
    EXPECT_EQ(TestProfile::Raw("clean target dir"), "1");
    EXPECT_EQ(TestProfile::Raw("split into subdirs"), "1");
    EXPECT_EQ(TestProfile::Raw("ignore non mp3"), "1");
    EXPECT_EQ(TestProfile::Raw("renumber method"), "3");
    EXPECT_EQ(TestProfile::Raw("number of subdirs"), "12");
}

// A flag is true only when its stored integer is exactly 1; a record that does not change it leaves
// the stored value as it stands, and one that does stores 1 or 0.
TEST_F(JobSettingsTest, FlagIsTrueOnlyForOne)
{
    TestProfile::StoreRawInt("split into subdirs", 2);
    TestProfile::StoreRawInt("clean target dir", -1);
    TestProfile::StoreRawInt("ignore missing files", 1);
    {
        const CJobSettings settings;
        EXPECT_FALSE(settings.m_bSplitIntoSubdirs);
        EXPECT_FALSE(settings.m_bCleanTargetDir);
        EXPECT_TRUE(settings.m_bIgnoreMissing);
    }
    EXPECT_EQ(TestProfile::Raw("split into subdirs"), "2");
    EXPECT_EQ(TestProfile::Raw("clean target dir"), "-1");
    {
        CJobSettings settings;
        settings.m_bSplitIntoSubdirs = true;
    }
    EXPECT_EQ(TestProfile::Raw("split into subdirs"), "1");
    EXPECT_EQ(TestProfile::Raw("clean target dir"), "-1");
    EXPECT_EQ(TestProfile::Raw("ignore missing files"), "1");
}

// A record writes back only what its user changed: a long-lived one (a job's) never writes over
// what another stored meanwhile, and a hand-written value that cannot be read stays as written,
// without a backup, since nothing else of the file changes.
TEST_F(JobSettingsTest, RecordWritesOnlyWhatItsUserChanged)
{
    TestProfile::StoreRaw("target directory", "/media/stick");
    const std::string file = platform::ProfileStore().Location();
    {
        std::ofstream append(file, std::ios::app);
        append << "number of subdirs=5 ; for the car\n";
    }
    {
        const CJobSettings job;
        {
            CJobSettings button;
            button.m_strTargetDir.clear();
        }
        EXPECT_EQ(job.m_nSubdirCount, 12);
    }
    EXPECT_EQ(TestProfile::Raw("target directory"), "");
    EXPECT_EQ(TestProfile::Raw("number of subdirs"), "5 ; for the car");
    EXPECT_FALSE(std::filesystem::exists(file + ".bak"));
}

// A save that cannot be stored says so and leaves the old file whole: on a full disk the store
// writes no file in place of the old one, also where there is room for its temporary (and its
// lock) but not for what the temporary must hold. A lock left by a killed save is taken over at
// once, one that a live program holds is not.
TEST_F(JobSettingsTest, FailedSaveKeepsTheOldFileAndSaysSo)
{
    const std::string folder = std::filesystem::path(platform::ProfileStore().Location()).parent_path();
    TestProfile::StoreRaw("target directory", "/media/stick");
    const std::string file = platform::ProfileStore().Location();
    const std::string before = ReadWholeFile(file);
    {
        const TmpfsMount full(folder, 64 * 1024);
        if (!full.Mounted()) {
            GTEST_SKIP() << "mounting needs root";
        }
        {
            std::ofstream copy(file, std::ios::binary);
            copy << before;
        }
        std::ofstream filler(folder + "/filler", std::ios::binary);
        while (filler << std::string(4096, 'f') << std::flush) {
        }
        {
            CJobSettings settings;
            settings.m_nSubdirCount = 7;
            EXPECT_FALSE(settings.Save());
            EXPECT_EQ(ReadWholeFile(file), before);
        }
        // One page left: the lock takes it, the temporary is made and its writing fails.
        filler.close();
        std::filesystem::resize_file(folder + "/filler", std::filesystem::file_size(folder + "/filler") - 4096);
        const std::string stored = ReadWholeFile(file);
        ASSERT_FALSE(stored.empty());
        CJobSettings settings;
        settings.m_nSubdirCount = 5;
        EXPECT_FALSE(settings.Save());
        EXPECT_EQ(ReadWholeFile(file), stored);
    }
}

TEST(ProfileStore, StaleLockIsTakenOverAndALiveOneIsNot)
{
    TempFolder temp;
    const std::string stale = temp.Write("killed.lock", "");
    EXPECT_TRUE(platform::ProfileStore::TakeOverStaleLock(stale));
    EXPECT_FALSE(std::filesystem::exists(stale));

    QLockFile live(QString::fromStdString(temp / "live.lock"));
    ASSERT_TRUE(live.tryLock(0));
    EXPECT_FALSE(platform::ProfileStore::TakeOverStaleLock(temp / "live.lock"));
    EXPECT_TRUE(std::filesystem::exists(temp / "live.lock"));
}

// The two counts are kept as stored, without a range test, and written back unchanged.
TEST_F(JobSettingsTest, CountsKeepOutOfRangeValues)
{
    TestProfile::StoreRawInt("renumber method", 9);
    TestProfile::StoreRawInt("number of subdirs", 0);
    {
        const CJobSettings settings;
        EXPECT_EQ(settings.m_nRenumberMethod, 9);
        EXPECT_EQ(settings.m_nSubdirCount, 0);
    }
    EXPECT_EQ(TestProfile::Raw("renumber method"), "9");
    EXPECT_EQ(TestProfile::Raw("number of subdirs"), "0");
}

// A value that is not a number loads as its default instead of breaking the record.
TEST_F(JobSettingsTest, UnreadableNumberLoadsDefault)
{
    TestProfile::StoreRaw("number of subdirs", "many");
    const CJobSettings settings;
    EXPECT_EQ(settings.m_nSubdirCount, 12);
}

// A changed field is what the record's end stores; a later record loads it, folder bytes intact.
TEST_F(JobSettingsTest, ChangedValuesSurviveToTheNextRecord)
{
    const std::string latin1Folder = "/media/disc/M\xfcsik"; // not UTF-8: must come back byte for byte
    {
        CJobSettings settings;
        settings.m_strTargetDir = latin1Folder;
        settings.m_nRenumberMethod = 1;
        settings.m_bIgnoreNonMp3 = false;
    }
    const CJobSettings settings;
    EXPECT_EQ(settings.m_strTargetDir, latin1Folder);
    EXPECT_EQ(settings.m_nRenumberMethod, 1);
    EXPECT_FALSE(settings.m_bIgnoreNonMp3);
}

// A pinned value is what records load, and their saves leave the stored value alone.
TEST_F(JobSettingsTest, PinnedValueIsReadButNeverStored)
{
    TestProfile::StoreRawInt("renumber method", 2);
    platform::ProfileStore::Pin("renumber method", 0);
    {
        const CJobSettings settings;
        EXPECT_EQ(settings.m_nRenumberMethod, 0);
    }
    EXPECT_EQ(TestProfile::Raw("renumber method"), "2");
}

// The window and a headless run storing settings at the same moment: the store stays one whole
// settings file with all seven values, each one of those written.
TEST_F(JobSettingsTest, TwoProgramsWritingAtOnceKeepTheFileWhole)
{
    const std::string ownName = platform::ProfileStore::ApplicationName();
    platform::ProfileStore::SetApplicationName("zobrel"); // the file the program itself uses
    TestProfile::Reset();
    // The other program: the real binary storing settings 30 times over, while this one does too.
    const std::string loop = std::string("for i in $(seq 2 31); do '") + ZOBREL_BINARY
        + "' --headless --save --split $i 2>&1 || exit 1; done";
    FILE* background = ::popen(loop.c_str(), "r");
    ASSERT_NE(background, nullptr);
    for (int i = 0; i < 30; ++i) {
        CJobSettings settings;
        settings.m_nRenumberMethod = i % 4;
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, background) != nullptr) {
        output += buffer;
    }
    EXPECT_EQ(::pclose(background), 0) << output;

    const CJobSettings settings;
    EXPECT_GE(settings.m_nSubdirCount, 2);
    EXPECT_LE(settings.m_nSubdirCount, 31);
    EXPECT_GE(settings.m_nRenumberMethod, 0);
    EXPECT_LE(settings.m_nRenumberMethod, 3);
    for (const char* name : {"target directory", "ignore missing files", "clean target dir", "split into subdirs",
             "ignore non mp3", "renumber method", "number of subdirs"}) {
        EXPECT_TRUE(TestProfile::Has(name)) << name;
    }
    TestProfile::Reset();
    platform::ProfileStore::SetApplicationName(ownName);
}

// The application name, and so the place of the settings, follows the executable's file name.
struct StoredValueCase
{
    const char* name;
    std::string stored; // the text after "=" in the file
    std::string value;
    bool bytes = false;
};

class StoredValue : public ::testing::TestWithParam<StoredValueCase>
{
};

// A value that the store wrote reads back as it was written; one written by hand reads as it stands.
TEST_P(StoredValue, ReadsAsMeant)
{
    const ConfFile::Value value = ConfFile::DecodeValue(GetParam().stored);
    EXPECT_EQ(value.index(), GetParam().bytes ? ConfFile::kBytes : ConfFile::kText);
    EXPECT_EQ(
        GetParam().bytes ? std::get<ConfFile::kBytes>(value) : std::get<ConfFile::kText>(value), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Cases, StoredValue,
    ::testing::Values(StoredValueCase {"plain", "/media/burn", "/media/burn"}, StoredValueCase {"number", "12", "12"},
        StoredValueCase {"empty", "", ""}, StoredValueCase {"stored_with_comma", R"("/media/a, b")", "/media/a, b"},
        StoredValueCase {"stored_backslash", R"(/music/AC\\DC)", R"(/music/AC\DC)"},
        StoredValueCase {"stored_line_break", R"("D:\\M=/m\nE:=/e")", "D:\\M=/m\nE:=/e"},
        StoredValueCase {"stored_bytes", R"(@ByteArray(/m/Caf\xe9))", "/m/Caf\xE9", true},
        StoredValueCase {"stored_leading_at", "@@home", "@home"},
        StoredValueCase {"hand_written_comma", "/media/a, b", "/media/a, b"},
        StoredValueCase {"hand_written_semicolon", "/media/a;b", "/media/a;b"},
        StoredValueCase {"hand_written_quotes", R"(/media/"Best" Songs)", R"(/media/"Best" Songs)"},
        StoredValueCase {"hand_written_quoted_whole", R"("/media/x")", R"("/media/x")"},
        StoredValueCase {"hand_written_backslash", R"(/music/AC\DC)", R"(/music/AC\DC)"}),
    CaseName());

// Whatever a value holds, what the store writes reads back the same.
TEST(ConfFile, WrittenValuesReadBack)
{
    for (const std::string& text :
        {std::string("/a, b; \"c\" =d"), std::string(" lead and trail "), std::string("back\\slash\nline"),
            std::string("\x01\x1f"
                        "1"),
            std::string("@at"), std::string("caf\xC3\xA9")}) {
        const ConfFile::Value value(std::in_place_index<ConfFile::kText>, text);
        EXPECT_EQ(ConfFile::DecodeValue(ConfFile::EncodeValue(value)), value) << ConfFile::EncodeValue(value);
    }
    const ConfFile::Value bytes(std::in_place_index<ConfFile::kBytes>,
        std::string("/m/\xE9"
                    "1,\x00x",
            9));
    EXPECT_EQ(ConfFile::DecodeValue(ConfFile::EncodeValue(bytes)), bytes);
    const ConfFile::Contents contents = ConfFile::Parse("[General]\r\nbroken\r\na%20b=1\r\n[Other]\r\nc=2\r\n");
    EXPECT_TRUE(contents.hasBrokenLines);
    EXPECT_EQ(contents.values.size(), 2U);
    EXPECT_EQ(std::get<ConfFile::kText>(contents.values.at("a b")), "1");
    EXPECT_EQ(std::get<ConfFile::kText>(contents.values.at("Other/c")), "2");
}

// Whatever a name holds, the file the store writes reads back to the same names; a line whose name
// cannot be written back ("a/" names no value) is a broken line.
TEST(ConfFile, WrittenNamesReadBack)
{
    std::map<std::string, ConfFile::Value> values;
    for (const char* name : {"%41 stays", " lead", "trail ", ";semi", "#hash", "[bracket", "a=b", "p%q", "plain name",
             "Group/%sub", "Group/ lead/x"}) {
        values.emplace(name, ConfFile::Value(std::in_place_index<ConfFile::kText>, "1"));
    }
    const std::string written = ConfFile::Write(values);
    const ConfFile::Contents read = ConfFile::Parse(written);
    EXPECT_EQ(read.values, values) << written;
    EXPECT_FALSE(read.hasBrokenLines) << written;
    EXPECT_TRUE(ConfFile::Parse("[General]\na/=1\n").hasBrokenLines);
    EXPECT_TRUE(ConfFile::Parse("[General]\na%2Fb=1\n").values.contains("a%2Fb"));
}

TEST(ProfileStore, ApplicationNameIsTheExecutableName)
{
    EXPECT_EQ(platform::ProfileStore::ApplicationNameOf("/usr/bin/zobrel"), "zobrel");
    EXPECT_EQ(platform::ProfileStore::ApplicationNameOf("/opt/Zobrel.exe"), "Zobrel");
    EXPECT_EQ(platform::ProfileStore::ApplicationNameOf("/opt/burner"), "burner");
}

} // namespace
