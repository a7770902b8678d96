/*
 * Chooses a disc or a folder as the job's destination, and words the count of copied songs for the
 * steps to report.
 */
#include "JobStep.h"

#include "DiscStep.h"
#include "FolderStep.h"
#include "JobKind.h"
#include "JobSettings.h"
#include "MessageCatalogue.h"

using MessageCatalogue::Format;

std::unique_ptr<CJobStep> CJobStep::Open(const CJobSettings& settings, const CJobKind& kind, const std::string& target,
    const std::string& playlistName, CJobWindow& window, CJobQuestions& questions)
{
    if (kind.MakesDisc()) {
        return CDiscStep::Open(settings, kind, target, playlistName, window, questions);
    }
    // Only the disc branch can give null, as make_unique returns a step or throws.
    return std::make_unique<CFolderStep>(target, settings.m_bVerifyCopies, window);
}

std::string CJobStep::CopiedText(const JobOutcome& outcome, bool updated, const std::string& place)
{
    const int copied = outcome.copied;
    // Tested first, or an update that also converted would lose its converted count. Converted
    // songs are already within copied: 5 copied, 2 of them converted, and 7 kept gives 5, place,
    // 2, 7.
    if (updated && outcome.converted > 0) {
        return Format(MessageCatalogue::kConvertedAndUpdated, copied, place, outcome.converted, outcome.kept);
    }
    if (updated) {
        return Format(MessageCatalogue::kUpdated, copied, place, outcome.kept);
    }
    if (outcome.converted > 0) {
        return Format(MessageCatalogue::kConverted, copied, place, outcome.converted);
    }
    return Format(MessageCatalogue::kCopiedTo, copied, place);
}
