/*
 * Counts a playlist's discs by planning its job with a window and questions of its own, so the
 * caller needs neither.
 */
#include "DiscCount.h"

#include "DiscStep.h"
#include "JobQuestions.h"
#include "StatusWindow.h"
#include "ZobrelApp.h"

namespace {

// Questions a plan never asks; answered "stop" where one came.
class CNoQuestions : public CJobQuestions
{
public:
    int AskMissingFiles(const std::vector<std::string>&) override { return DialogResult::kCancel; }
    int AskYesNo(const std::string&) override { return DialogResult::kCancel; }
};

} // namespace

namespace DiscCount {

std::optional<size_t> Of(const std::string& playlist)
{
    CStatusWindow window;
    CNoQuestions questions;
    CZobrelApp app(window, questions);
    JobPlan job;
    std::optional<DiscPreview> discs;
    if (!app.PlanJob(playlist, job, &discs) || !discs) {
        return std::nullopt;
    }
    // An Audio CD fills the audio list; with that list empty, the count is that of the data
    // image's discs.
    return discs->audio.empty() ? discs->discs.size() : discs->audio.size();
}

} // namespace DiscCount
