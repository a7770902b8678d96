#include <cerrno>
#include <gtest/gtest.h>
#include <map>
#include <string_view>

#include "support/ProgramRun.h"
#include "support/TempFolder.h"

namespace {

// Settings a user wrote by hand: a profile of their own, which no default brings back.
constexpr const char* kStored = "[General]\n"
                                "player=Kitchen radio\n"
                                "player%20profiles=\"Kitchen radio: files a folder=99, depth=2\"\n"
                                "split%20into%20subdirs=0\n";

// The real program with its settings file in a folder of the test's, and a playlist of one song.
class SettingsFaultTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
        m_temp.Write("music/a.mp3", "a song");
        m_temp.Write("Road.m3u", "music/a.mp3\n");
        m_conf = m_temp.Write("config/Ostrowane/zobrel.conf", kStored);
        // The first run writes every value the file did not hold yet, the user's kept.
        ASSERT_EQ(Run({"--headless", "--dry-run", m_temp / "Road.m3u"}, "").exitStatus, 0);
        m_stored = ReadWholeFile(m_conf);
        ASSERT_NE(m_stored.find("Kitchen radio: files a folder=99, depth=2"), std::string::npos) << m_stored;
    }

    ProgramRun Run(const std::vector<std::string>& arguments, const std::string& fault, const std::string& counts = {})
    {
        std::vector<std::string> environment;
        if (!fault.empty()) {
            environment.push_back("ZOBREL_FAULT=" + fault);
        }
        if (!counts.empty()) {
            environment.push_back("ZOBREL_FAULT_COUNT=" + counts);
        }
        return ProgramRun::Of(arguments, m_temp / "config", environment);
    }

    TempFolder m_temp;
    std::string m_conf;
    std::string m_stored; // the settings as they stand before each run
};

// A read of the settings that fails (the file's open or a read of it, with any error a system
// gives) never writes the defaults over them: the run goes on with the defaults, says why, and
// leaves the file as it was.
TEST_F(SettingsFaultTest, FailedReadNeverWritesTheSettings)
{
    const std::vector<std::string> dryRun = {"--headless", "--dry-run", m_temp / "Road.m3u"};
    ASSERT_EQ(Run(dryRun, "", m_temp / "counts.txt").exitStatus, 0);
    ASSERT_EQ(ReadWholeFile(m_conf), m_stored);
    const std::map<std::string, long> counts = CallCounts(m_temp / "counts.txt");
    int told = 0;
    for (const auto& [call, errors] : std::map<std::string, std::vector<int>> {
             {"read", {EIO}}, {"open", {EIO, EACCES, EMFILE, ENOMEM}}, {"openat", {EIO, EACCES}}}) {
        for (long position = 1; counts.contains(call) && position <= counts.at(call); ++position) {
            for (const int error : errors) {
                const std::string fault = call + ":" + std::to_string(position) + ":" + std::to_string(error);
                SCOPED_TRACE(fault);
                const ProgramRun run = Run(dryRun, fault);
                EXPECT_EQ(ReadWholeFile(m_conf), m_stored) << run.out << run.err;
                told += run.err.find("could not be read (") != std::string::npos ? 1 : 0;
            }
        }
    }
    EXPECT_GT(told, 0) << "no failed read was named";
}

// A read that stops in the middle of a large settings file (a short read, then EIO, as a bad
// sector gives) is a failed read: the values after it are not taken for missing ones and
// written over with the defaults.
TEST_F(SettingsFaultTest, ReadBrokenInMidFileNeverWritesTheSettings)
{
    std::string large = "[General]\n";
    while (large.size() < 32 * 1024) {
        large += "; a note the user keeps above the settings, long enough to need several pages\n";
    }
    large += m_stored.substr(m_stored.find('\n') + 1);
    m_temp.Write("config/Ostrowane/zobrel.conf", large);
    const std::vector<std::string> dryRun = {"--headless", "--dry-run", m_temp / "Road.m3u"};
    ASSERT_EQ(Run(dryRun, "", m_temp / "counts.txt").exitStatus, 0);
    ASSERT_EQ(ReadWholeFile(m_conf), large);
    const std::map<std::string, long> counts = CallCounts(m_temp / "counts.txt");
    int told = 0;
    for (long position = 1; position <= counts.at("read"); ++position) {
        const std::string fault = "read:" + std::to_string(position) + ":short";
        SCOPED_TRACE(fault);
        const ProgramRun run = Run(dryRun, fault);
        EXPECT_EQ(ReadWholeFile(m_conf), large) << run.out << run.err;
        told += run.err.find("could not be read (Input/output error)") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(told, 0) << "no broken read was named";
}

// Saving new settings that fails at any step leaves the old ones whole and says so; a save that
// says it worked leaves the new ones, flushed.
TEST_F(SettingsFaultTest, FailedSaveKeepsTheOldSettingsAndSaysSo)
{
    const std::vector<std::string> save = {"--headless", "--save", "--split", "3"};
    ASSERT_EQ(Run(save, "", m_temp / "counts.txt").exitStatus, 0);
    const std::string saved = ReadWholeFile(m_conf);
    ASSERT_NE(saved.find("number of subdirs=3"), std::string::npos) << saved;
    ASSERT_NE(saved.find("Kitchen radio: files a folder=99"), std::string::npos) << saved;
    const std::map<std::string, long> counts = CallCounts(m_temp / "counts.txt");
    for (const char* call :
        {"open", "openat", "read", "write", "close-written", "fsync", "rename", "renameat", "unlink", "linkat"}) {
        for (long position = 1; counts.contains(call) && position <= counts.at(call); ++position) {
            for (const int error : {EIO, ENOSPC}) {
                const std::string fault
                    = std::string(call) + ":" + std::to_string(position) + ":" + std::to_string(error);
                SCOPED_TRACE(fault);
                m_temp.Write("config/Ostrowane/zobrel.conf", m_stored);
                const ProgramRun run = Run(save, fault);
                const std::string now = ReadWholeFile(m_conf);
                // Every flush is of the new file or of its folder: until both are on the disk,
                // nothing is saved.
                if (std::string_view(call) == "fsync") {
                    EXPECT_NE(run.exitStatus, 0) << run.out;
                }
                if (run.exitStatus == 0) {
                    EXPECT_EQ(now, saved) << run.out << run.err;
                } else {
                    EXPECT_EQ(now, m_stored) << run.out << run.err;
                    EXPECT_NE(run.err.find("could not be stored"), std::string::npos) << run.err;
                }
            }
        }
    }
}

} // namespace
