#include "Instructions.h"

#include <algorithm>

#include "JobSettings.h"
#include "MessageCatalogue.h"
#include "TextFormat.h"
#include "platform/PathParts.h"

namespace Instructions {

std::string Compose()
{
    using MessageCatalogue::Load;
    const CJobSettings settings;
    std::string target = settings.m_strTargetDir;
    if (target.empty()) {
        // The placeholder path written with this system's separator, as the output folder is.
        target = Load(MessageCatalogue::kPlaylistTarget);
        std::replace(target.begin(), target.end(), '\\', platform::kNativeSeparator);
    }
    const std::string place = settings.m_bSplitIntoSubdirs
        ? MessageCatalogue::Format(MessageCatalogue::kSubdirsIn, settings.m_nSubdirCount, target)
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
    std::string text = MessageCatalogue::Format(MessageCatalogue::kInstructions, place, negation, action);
    // A player profile changes folders, names and tags: the text says which one is in use.
    if (const std::optional<PlayerProfile> player = settings.Player(); player && !player->IsAny()) {
        text += MessageCatalogue::Format(MessageCatalogue::kPlayerInstructions, player->name, player->Describe());
    }
    return text;
}

} // namespace Instructions
