#include "Instructions.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "JobKind.h"
#include "JobSettings.h"
#include "MessageCatalogue.h"
#include "output/PlaylistSet.h"
#include "platform/FileSystem.h"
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
// drop or changes about it. A setting that the job does not use (kind.unused) has none.
std::vector<std::string> SettingSentences(const CJobSettings& settings, const CJobKind& kind)
{
    using MessageCatalogue::Format;
    using MessageCatalogue::Load;
    const auto uses = [&kind](const char* name) {
        return std::find(kind.unused.begin(), kind.unused.end(), name) == kind.unused.end();
    };
    std::vector<std::string> sentences;
    // The filter first, where it leaves songs out by their names: it decides which songs a drop
    // takes at all. (Converting, it leaves out only files without audio, which are no songs.)
    if (settings.Mp3Only() && !settings.TakesAnyAudio()) {
        sentences.push_back(Load(MessageCatalogue::kMp3OnlyInstructions));
    }
    // An Audio CD holds its songs' samples: no MP3, no tags, no level of a copy.
    if (settings.m_bConvertToMp3 && uses("convert to mp3")) {
        const std::string bitrate = settings.m_nMp3Bitrate > 0
            ? Format(MessageCatalogue::kConstantBitrate, settings.m_nMp3Bitrate)
            : Load(MessageCatalogue::kVbrBitrate);
        sentences.push_back(Format(MessageCatalogue::kConvertInstructions, bitrate));
    }
    if ((settings.m_nLoudness == 1 || settings.m_nLoudness == 2) && uses("loudness")) {
        sentences.push_back(Load(settings.m_nLoudness == 1 ? MessageCatalogue::kLoudnessTagsInstructions
                                                           : MessageCatalogue::kLoudnessEvenInstructions));
    }
    if (settings.m_bUpdateTarget && uses("update target")) {
        sentences.push_back(Load(MessageCatalogue::kUpdateInstructions));
    }
    if (settings.m_bWritePlaylist && uses("write playlist")) {
        sentences.push_back(Load(MessageCatalogue::kPlaylistInstructions));
    }
    if (settings.m_bVerifyCopies) {
        sentences.push_back(Load(MessageCatalogue::kVerifyInstructions));
    }
    // A player profile changes folders, names and tags: the text says which one is in use.
    if (const std::optional<PlayerProfile> player = settings.Player(); player && !player->IsAny() && uses("player")) {
        sentences.push_back(Format(MessageCatalogue::kPlayerInstructions, player->name));
    }
    if (kind.makes == CJobKind::Makes::kImage) {
        sentences.push_back(kind.disc.empty() ? Load(MessageCatalogue::kImageInstructions)
                                              : Format(MessageCatalogue::kSplitImageInstructions, DiscName(kind.disc)));
    }
    if (kind.burns) {
        sentences.push_back(Load(MessageCatalogue::kBurnInstructions));
    }
    if (!settings.m_bCleanTargetDir && !(settings.m_bUpdateTarget && uses("update target"))) {
        sentences.push_back(Load(MessageCatalogue::kAskBeforeErasing));
    }
    if (settings.m_bIgnoreMissing) {
        sentences.push_back(Load(MessageCatalogue::kMissingLeftOutInstructions));
    }
    return sentences;
}

// An Audio CD's own first sentence: its tracks, their gap, its discs and CD-TEXT, and nothing of
// a folder's subfolders or numbers.
std::string AudioCdInstructions(const CJobSettings& settings, const CJobKind& kind, const std::string& target)
{
    using MessageCatalogue::Format;
    using MessageCatalogue::Load;
    std::string text = Format(MessageCatalogue::kAudioCdHead, target,
        Load(settings.m_nGap == 0 ? MessageCatalogue::kNoGap : MessageCatalogue::kTwoSecondGap),
        kind.disc.empty() ? std::string() : Format(MessageCatalogue::kCdMinutes, kind.disc));
    for (const std::string& sentence : SettingSentences(settings, kind)) {
        text += ' ' + sentence + '.';
    }
    return text + ' ' + Load(MessageCatalogue::kFurtherOptions);
}

} // namespace

std::string Compose()
{
    using MessageCatalogue::Load;
    const CJobSettings settings;
    const CJobKind kind = CJobKind::Of(settings);
    std::string target = settings.m_strTargetDir;
    if (target.empty()) {
        // The placeholder path written with this system's separator, as the output folder is.
        target = Load(MessageCatalogue::kPlaylistTarget);
        std::replace(target.begin(), target.end(), '\\', platform::kNativeSeparator);
    }
    if (kind.makes == CJobKind::Makes::kAudioCd) {
        return AudioCdInstructions(settings, kind, target);
    }
    // An output folder that holds a set of playlists takes every drop into the set.
    if (!settings.m_strTargetDir.empty() && !kind.MakesDisc()) {
        const std::string device = target + (target.ends_with('/') ? "" : "/");
        if (platform::Exists(device + PlaylistSet::kFileName)) {
            return MessageCatalogue::Format(MessageCatalogue::kSetInstructions, target) + ' '
                + Load(MessageCatalogue::kFurtherOptions);
        }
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
    for (const std::string& sentence : SettingSentences(settings, kind)) {
        action += ". " + sentence;
    }
    return MessageCatalogue::Format(MessageCatalogue::kInstructions, place, negation, action);
}

} // namespace Instructions
