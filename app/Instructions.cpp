#include "Instructions.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "JobSettings.h"
#include "MessageCatalogue.h"
#include "platform/PathParts.h"

namespace Instructions {

namespace {

// "CD", "DVD", "BD" or a size as "700M", as the disc setting names them in any case.
std::string DiscName(std::string disc)
{
    std::transform(disc.begin(), disc.end(), disc.begin(), [](unsigned char c) { return std::toupper(c); });
    return disc;
}

// A sentence, without its full stop, for each setting that is not as it comes: what it adds to a
// drop or changes about it.
std::vector<std::string> SettingSentences(const CJobSettings& settings)
{
    using MessageCatalogue::Format;
    using MessageCatalogue::Load;
    std::vector<std::string> sentences;
    // The filter first, where it leaves songs out by their names: it decides which songs a drop
    // takes at all. (Converting, it leaves out only files without audio, which are no songs.)
    if (settings.Mp3Only() && !settings.TakesAnyAudio()) {
        sentences.push_back(Load(MessageCatalogue::kMp3OnlyInstructions));
    }
    // An Audio CD holds its songs' samples: no MP3, no tags, no level of a copy.
    if (settings.m_bConvertToMp3 && !settings.m_bAudioCd) {
        const std::string bitrate = settings.m_nMp3Bitrate > 0
            ? Format(MessageCatalogue::kConstantBitrate, settings.m_nMp3Bitrate)
            : Load(MessageCatalogue::kVbrBitrate);
        sentences.push_back(Format(MessageCatalogue::kConvertInstructions, bitrate));
    }
    if ((settings.m_nLoudness == 1 || settings.m_nLoudness == 2) && !settings.m_bAudioCd) {
        sentences.push_back(Load(settings.m_nLoudness == 1 ? MessageCatalogue::kLoudnessTagsInstructions
                                                           : MessageCatalogue::kLoudnessEvenInstructions));
    }
    if (settings.m_bUpdateTarget) {
        sentences.push_back(Load(MessageCatalogue::kUpdateInstructions));
    }
    if (settings.m_bWritePlaylist) {
        sentences.push_back(Load(MessageCatalogue::kPlaylistInstructions));
    }
    if (settings.m_bVerifyCopies) {
        sentences.push_back(Load(MessageCatalogue::kVerifyInstructions));
    }
    // A player profile changes folders, names and tags: the text says which one is in use.
    if (const std::optional<PlayerProfile> player = settings.Player(); player && !player->IsAny()) {
        sentences.push_back(Format(MessageCatalogue::kPlayerInstructions, player->name));
    }
    if (settings.m_bAudioCd) {
        sentences.push_back(Load(MessageCatalogue::kAudioCdInstructions));
    } else if (settings.m_bWriteImage) {
        sentences.push_back(settings.m_strDisc.empty()
                ? Load(MessageCatalogue::kImageInstructions)
                : Format(MessageCatalogue::kSplitImageInstructions, DiscName(settings.m_strDisc)));
    }
    if (settings.m_bWriteImage || settings.m_bAudioCd) {
        if (settings.m_bBurn) {
            sentences.push_back(Load(MessageCatalogue::kBurnInstructions));
        }
    }
    if (!settings.m_bCleanTargetDir && !settings.m_bUpdateTarget) {
        sentences.push_back(Load(MessageCatalogue::kAskBeforeErasing));
    }
    if (settings.m_bIgnoreMissing) {
        sentences.push_back(Load(MessageCatalogue::kMissingLeftOutInstructions));
    }
    return sentences;
}

} // namespace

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
    // The settings that change what a drop does, each a sentence after the renumbering's.
    for (const std::string& sentence : SettingSentences(settings)) {
        action += ". " + sentence;
    }
    return MessageCatalogue::Format(MessageCatalogue::kInstructions, place, negation, action);
}

} // namespace Instructions
