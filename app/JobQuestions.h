#pragma once

#include <string>
#include <vector>

// The results a question can end with, numbered as dialog results are.
namespace DialogResult {
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
} // namespace DialogResult

// The two questions the copy job asks the user while it runs.
class CJobQuestions
{
public:
    virtual ~CJobQuestions() = default;

    // Lists the songs that were not found; kOk goes on, anything else stops the job.
    virtual int AskMissingFiles(const std::vector<std::string>& missing) = 0;

    // Asks a yes-or-no question; kYes and kNo, or anything else when it was not answered.
    virtual int AskYesNo(const std::string& question) = 0;
};
