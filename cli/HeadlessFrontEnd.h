#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

// The copy job without a window, for scripts and machines without a display: the same job, the
// same stored settings, options that apply to one run, and exit statuses for callers.
namespace HeadlessFrontEnd {

enum ExitStatus : int {
    kAllCopied = 0,    // the job finished and every present song was copied
    kStoppedEarly = 1, // the job ended before copying (any early end)
    kUsageError = 2,
    kSomeFailed = 3, // the job finished but some copies failed
};

struct Streams
{
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    bool inIsTerminal;
    int errTerminalWidth; // the columns of the terminal on standard error, 0 when it is none
    // Standard output is standard error, which showed the report's lines as they came: of the final
    // report, only what it did not show is written.
    bool outShowsErr;
};

// arguments: everything after "--headless".
int Run(const std::vector<std::string>& arguments, const Streams& streams);

// The short usage text of --help.
std::string Usage();

} // namespace HeadlessFrontEnd
