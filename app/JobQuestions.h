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

    // Asks whether a set's sync may go ahead, with its preview; fullAfter: the share of the device
    // that will be taken afterwards (0 to 1), where it is known, else negative.
    virtual int AskSetSync(const std::string& preview, double /*fullAfter*/) { return AskYesNo(preview); }
};
