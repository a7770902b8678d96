#include "JobKind.h"

#include "JobSettings.h"

namespace {

// The settings that change a folder of copies (their names, folders, contents) and none of an
// Audio CD, which decodes each song whole into its tracks in playlist order.
void UnusedByAnAudioCd(const CJobSettings& settings, std::vector<std::string>& unused)
{
    const std::pair<const char*, bool> settingsOfFolders[] = {
        {"split into subdirs", settings.m_bSplitIntoSubdirs},
        {"renumber method", settings.m_nRenumberMethod != 0},
        {"convert to mp3", settings.m_bConvertToMp3},
        {"mp3 bitrate", settings.m_nMp3Bitrate != 0},
        {"player", !settings.m_strPlayer.empty() && settings.m_strPlayer != "any"},
        {"update target", settings.m_bUpdateTarget},
        {"write playlist", settings.m_bWritePlaylist},
        // A CD's samples can be evened out; it carries no tags of gain.
        {"loudness", settings.m_nLoudness != 0 && settings.m_nLoudness != 2},
    };
    for (const auto& [name, set] : settingsOfFolders) {
        if (set) {
            unused.emplace_back(name);
        }
    }
}

// A stored value that names no mode leaves the loudness as it is.
LoudnessMode LoudnessOf(int stored)
{
    switch (stored) {
    case 1:
        return LoudnessMode::kTags;
    case 2:
        return LoudnessMode::kEven;
    default:
        return LoudnessMode::kOff;
    }
}

// The settings as a folder of copies takes them.
void TakeFolderSettings(const CJobSettings& settings, CJobKind& kind)
{
    OutputSettings& output = kind.output;
    output.renumberMethod = settings.m_nRenumberMethod;
    output.split = settings.m_bSplitIntoSubdirs;
    output.subdirCount = settings.m_nSubdirCount;
    output.mp3Bitrate = settings.m_nMp3Bitrate;
    output.update = settings.m_bUpdateTarget;
    output.clean = settings.m_bCleanTargetDir;
    output.writePlaylist = settings.m_bWritePlaylist;
    output.player = settings.Player().value_or(PlayerProfile {});
    kind.loudness = LoudnessOf(settings.m_nLoudness);
    kind.converts = settings.m_bConvertToMp3;
    kind.retags = output.player.tags != PlayerProfile::Tags::kAsTheyCome;
}

// An Audio CD's tracks are its songs decoded whole, in playlist order, at the level they were
// mastered at or evened out: no folders, no playlist, nothing kept, no MP3 and no tags.
void LeaveOutWhatAnAudioCdHasNot(CJobKind& kind)
{
    kind.output.split = false;
    kind.output.update = false;
    kind.output.writePlaylist = false;
    kind.output.player = PlayerProfile {};
    kind.loudness = kind.loudness == LoudnessMode::kEven ? LoudnessMode::kEven : LoudnessMode::kOff;
    kind.converts = false;
    kind.retags = false;
}

} // namespace

CJobKind CJobKind::Of(const CJobSettings& settings, bool setMember)
{
    CJobKind kind;
    kind.makes = settings.m_bAudioCd ? Makes::kAudioCd : settings.m_bWriteImage ? Makes::kImage : Makes::kFolder;
    TakeFolderSettings(settings, kind);
    switch (kind.makes) {
    case Makes::kFolder:
        if (!settings.m_strDisc.empty()) {
            kind.unused.emplace_back("disc");
        }
        if (settings.m_bBurn) {
            kind.unused.emplace_back("burn");
        }
        if (setMember) {
            kind.output.update = true;
            kind.output.writePlaylist = true;
        }
        return kind;
    case Makes::kImage:
        // An image is made afresh every time, and only an image of the whole playlist holds the
        // playlist for players.
        if (settings.m_bUpdateTarget) {
            kind.unused.emplace_back("update target");
        }
        if (settings.m_bWritePlaylist && !settings.m_strDisc.empty()) {
            kind.unused.emplace_back("write playlist");
        }
        kind.output.update = false;
        kind.output.writePlaylist = kind.output.writePlaylist && settings.m_strDisc.empty();
        break;
    case Makes::kAudioCd:
        if (settings.m_bWriteImage) {
            kind.unused.emplace_back("write image");
        }
        UnusedByAnAudioCd(settings, kind.unused);
        LeaveOutWhatAnAudioCdHasNot(kind);
        break;
    }
    kind.disc = settings.m_strDisc;
    kind.burns = settings.m_bBurn;
    kind.gaps = kind.makes == Makes::kAudioCd && settings.m_nGap != 0;
    return kind;
}
