#include "Instructions.h"

#include "JobSettings.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"

namespace Instructions {

std::string Compose()
{
    using MessageCatalogue::Load;
    const CJobSettings settings;
    const std::string target
        = settings.m_strTargetDir.empty() ? Load(MessageCatalogue::kPlaylistTarget) : settings.m_strTargetDir;
    const std::string place = settings.m_bSplitIntoSubdirs
        ? TextFormat::Format(Load(MessageCatalogue::kSubdirsIn), settings.m_nSubdirCount, target)
        : target;

    std::string negation;
    std::string action;
    switch (settings.m_nRenumberMethod) {
    case 0:
        negation = Load(MessageCatalogue::kNegation);
        action = Load(MessageCatalogue::kRenumbered);
        break;
    case 1:
        action = Load(MessageCatalogue::kNumberPrefix);
        break;
    case 2:
        action = Load(MessageCatalogue::kRenumbered);
        break;
    case 3:
        action = Load(MessageCatalogue::kNewNumberPrefix);
        break;
    default:
        break; // an unknown method names no action at all
    }
    return TextFormat::Format(Load(MessageCatalogue::kInstructions), place, negation, action);
}

} // namespace Instructions
