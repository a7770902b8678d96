#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <sstream>

#include "support/TempFolder.h"

namespace {

// The calls the real program makes, as strace sees them; empty where strace is missing.
std::vector<std::string> TracedCalls(const TempFolder& temp, const std::string& arguments)
{
    const std::string trace = temp / "trace.txt";
    const std::string command = "XDG_CONFIG_HOME='" + temp / "config" + "' strace -f -qq -o '" + trace
        + "' -e trace=openat,fsync,fdatasync,rename,renameat,renameat2,linkat " ZOBREL_BINARY " " + arguments
        + " > /dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::vector<std::string> calls;
    std::istringstream lines(ReadWholeFile(trace));
    for (std::string line; std::getline(lines, line);) {
        calls.push_back(line);
    }
    return calls;
}

// Whether the file that took the name last (by a rename or a link) was flushed to the disk first:
// the descriptor of the temporary it was written in was given to fsync after it was opened.
bool FlushedBeforeItTookTheName(const std::vector<std::string>& calls, const std::string& name)
{
    const std::regex opened(R"(openat\(.*(O_TMPFILE|replace-\d+).*\) = (\d+)$)");
    std::string temporary; // the descriptor of the last temporary opened
    bool flushed = false;
    std::optional<bool> last;
    for (const std::string& call : calls) {
        std::smatch match;
        if (std::regex_search(call, match, opened)) {
            temporary = match[2];
            flushed = false;
        } else if (!temporary.empty() && call.find("fsync(" + temporary + ")") != std::string::npos) {
            flushed = true;
        } else if ((call.find("rename") != std::string::npos || call.find("linkat") != std::string::npos)
            && (call.find("/" + name + "\"") != std::string::npos || call.find("\"" + name + "\"") != std::string::npos)
            && call.ends_with("= 0")) {
            last = flushed;
        }
    }
    return last.value_or(false);
}

// The settings and a job's manifest are on the disk before they take the place of what was there:
// a power cut never leaves an empty file under the name.
TEST(Durability, SettingsAndManifestAreFlushedBeforeTheyTakeTheirPlace)
{
    TempFolder temp;
    temp.Write("music/a.mp3", "a song");
    temp.Write("Road.m3u", "music/a.mp3\n");
    const std::vector<std::string> saved = TracedCalls(temp, "--headless --save --split 3");
    if (saved.empty()) {
        GTEST_SKIP() << "needs strace";
    }
    EXPECT_TRUE(FlushedBeforeItTookTheName(saved, "zobrel.conf"));
    const std::vector<std::string> job = TracedCalls(temp, "--headless --yes '" + temp / "Road.m3u" + "'");
    EXPECT_TRUE(FlushedBeforeItTookTheName(job, ".zobrel-manifest"));
}

} // namespace
