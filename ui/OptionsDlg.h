#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "PatternDlg.h"

class CSpinButtonCtrl;

// The options of the copy job: cleaning, the missing-files question, the mp3 filter, conversion
// to MP3 and its bitrate, the songs' loudness (as it is, tagged, or evened out), splitting
// with the number of subfolders (2 to 1000), the renumber method, and for the output folder:
// updating it in place, a playlist for players in it, reading the copies back, or a disc image
// instead of it; the player the
// copies are made for (its profile), and a check of a stick or folder against it; and where the
// folders that playlists name are found here (the path map). Loads the stored settings when it
// opens; OK stores what it shows, Esc stores nothing. It has no close box.
class COptionsDlg : public CPatternDlg
{
public:
    explicit COptionsDlg(QWidget* parent = nullptr);
    // The playlist dropped last, whose discs the dialog counts under the disc size; none at first.
    void SetLastPlaylist(std::string playlist) { m_lastPlaylist = std::move(playlist); }

    static constexpr int kMinSubdirs = 2;
    static constexpr int kMaxSubdirs = 1000;

    void accept() override; // OK

protected:
    void OnInitDialog() override;

private:
    void OnSplitIntoSubdirs();
    void OnSongFolders();
    void OnCheckFolder();
    void OnWriteImage();
    void ShowWhatTheDestinationUses();
    void ShowDiscCount();
    void OnDiscKind(int box);
    void ListDiscSizes();
    void ShowPlayerPurpose();
    void OnConvertToMp3();
    // The members into the controls, or the controls into the members.
    void UpdateData(bool fromControls);

    CSpinButtonCtrl* m_spinSubdirs;
    bool m_bClean = false;
    bool m_bIgnoreMissingFiles = false;
    bool m_bSplit = false;
    int m_nRenumber = -1; // the checked method, -1 when none is checked
    bool m_bIgnoreNonMp3Files = false;
    bool m_bVerifyCopies = false;
    bool m_bUpdateTarget = false;
    bool m_bWritePlaylist = false;
    bool m_bConvertToMp3 = false;
    std::string m_lastPlaylist;
    std::map<std::string, std::optional<size_t>> m_discCounts; // of the last playlist, by disc kind and size
    int m_nGap = 2;                                            // seconds between an Audio CD's tracks: 2 or 0
    int m_nLoudness = 0;   // 0 left as it is, 1 ReplayGain tags, 2 evened out; -1 when none is shown
    int m_nMp3Bitrate = 0; // kbps of a constant bitrate; 0: VBR
    bool m_bWriteImage = false;
    bool m_bAudioCd = false;
    bool m_bBurn = false;
    std::optional<std::vector<std::string>> m_strDrives; // where images can be burned, once looked for
    std::string m_strBurnDrive;                          // the drive chosen, or the stored one, if any
    std::string m_strDisc;                               // the disc size chosen: cd, dvd, bd, a size; empty: none
    std::string m_strPathMap;
    std::string m_strPlayer;
    std::string m_strPlayerProfiles; // the user's own, as the dialog opened
};
