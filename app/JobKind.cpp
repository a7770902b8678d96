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
        {"loudness", settings.m_nLoudness != 0},
    };
    for (const auto& [name, set] : settingsOfFolders) {
        if (set) {
            unused.emplace_back(name);
        }
    }
}

} // namespace

CJobKind CJobKind::Of(const CJobSettings& settings)
{
    CJobKind kind;
    kind.makes = settings.m_bAudioCd ? Makes::kAudioCd : settings.m_bWriteImage ? Makes::kImage : Makes::kFolder;
    switch (kind.makes) {
    case Makes::kFolder:
        if (!settings.m_strDisc.empty()) {
            kind.unused.emplace_back("disc");
        }
        if (settings.m_bBurn) {
            kind.unused.emplace_back("burn");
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
        break;
    case Makes::kAudioCd:
        if (settings.m_bWriteImage) {
            kind.unused.emplace_back("write image");
        }
        UnusedByAnAudioCd(settings, kind.unused);
        break;
    }
    kind.disc = settings.m_strDisc;
    kind.burns = settings.m_bBurn;
    return kind;
}
