#include "OptionsDlg.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStandardItemModel>

#include "FolderPicker.h"
#include "RepairQuestion.h"
#include "SettingsWarning.h"
#include "SpinButtonCtrl.h"
#include "app/DiscCount.h"
#include "app/JobSettings.h"
#include "disc/AudioCdLayout.h"
#include "disc/DiscBurner.h"
#include "media/ConverterModule.h"
#include "media/Mp3Settings.h"
#include "platform/PathParts.h"
#include "platform/ProfileStore.h"
#include "player/StickRepair.h"
#include "playlist/PathMap.h"

namespace {

constexpr int kClean = 1007;
constexpr int kIgnoreMissing = 1008;
constexpr int kSplit = 1006;
constexpr int kIgnoreNonMp3 = 1020;
constexpr int kVerifyCopies = 1022;
constexpr int kUpdateTarget = 1023;
constexpr int kWritePlaylist = 1024;
constexpr int kConvertToMp3 = 1025;
constexpr int kSongFolders = 1026;
constexpr int kPlayer = 1027;
constexpr int kCheckFolder = 1028;
constexpr int kWriteImage = 1029;
constexpr int kBurn = 1030;
constexpr int kPlayerLabel = 1033;
constexpr int kBitrate = 1036;
constexpr int kBitrateLabel = 1037;
constexpr int kDiscLabel = 1038;
constexpr int kDisc = 1039;
constexpr int kDrive = 1040;
constexpr int kLoudness = 1041;
constexpr int kLoudnessLabel = 1042;
constexpr int kAudioCd = 1043;
constexpr int kGap = 1047;
constexpr int kDiscCount = 1048;
constexpr int kPlayerPurpose = 1044;
constexpr int kSubdirArrows = 1010;
constexpr int kRenumberMethods[] = {1011, 1012, 1013, 1014}; // none, add prefix, replace, smart

} // namespace

COptionsDlg::COptionsDlg(QWidget* parent)
    : CPatternDlg(130, parent)
    , m_spinSubdirs(ItemAs<CSpinButtonCtrl>(kSubdirArrows))
{
    // The boxes that other controls follow are followed as they toggle, by a click, a key or a
    // screen reader's toggle action alike; what the dialog itself sets is followed where it sets it.
    connect(ItemAs<QCheckBox>(kSplit), &QCheckBox::toggled, this, [this] { OnSplitIntoSubdirs(); });
    connect(ItemAs<QPushButton>(kSongFolders), &QPushButton::clicked, this, [this] { OnSongFolders(); });
    connect(ItemAs<QPushButton>(kCheckFolder), &QPushButton::clicked, this, [this] { OnCheckFolder(); });
    connect(ItemAs<QCheckBox>(kWriteImage), &QCheckBox::toggled, this, [this] { OnDiscKind(kWriteImage); });
    connect(ItemAs<QCheckBox>(kAudioCd), &QCheckBox::toggled, this, [this] { OnDiscKind(kAudioCd); });
    connect(ItemAs<QCheckBox>(kConvertToMp3), &QCheckBox::toggled, this, [this] { OnConvertToMp3(); });
    // The labels name the lists for screen readers (on Linux a list's own name is its choice).
    ItemAs<QLabel>(kPlayerLabel)->setBuddy(ItemAs<QComboBox>(kPlayer));
    ItemAs<QLabel>(kBitrateLabel)->setBuddy(ItemAs<QComboBox>(kBitrate));
    ItemAs<QLabel>(kDiscLabel)->setBuddy(ItemAs<QComboBox>(kDisc));
    ItemAs<QLabel>(kLoudnessLabel)->setBuddy(ItemAs<QComboBox>(kLoudness));
    ItemAs<QComboBox>(kDrive)->setAccessibleName(QStringLiteral("Drive to burn in"));
    // The seconds of silence between an Audio CD's tracks, as stored: 2 or 0.
    auto* gaps = ItemAs<QComboBox>(kGap);
    gaps->setAccessibleName(QStringLiteral("Gap between tracks"));
    gaps->addItem(QStringLiteral("2 s gaps"), 2);
    gaps->addItem(QStringLiteral("no gaps"), 0);
    connect(ItemAs<QCheckBox>(kBurn), &QCheckBox::toggled, this, [this] { OnWriteImage(); });
    connect(ItemAs<QComboBox>(kDisc), &QComboBox::activated, this, [this] { ShowDiscCount(); });
    connect(ItemAs<QComboBox>(kPlayer), &QComboBox::currentTextChanged, this, [this] { ShowPlayerPurpose(); });
    auto* bitrates = ItemAs<QComboBox>(kBitrate);
    bitrates->addItem(QStringLiteral("VBR, about %1 kbps").arg(media::Mp3Settings::kTypicalVbrKbps), 0);
    for (const int kbps : media::Mp3Settings::kBitrates) {
        bitrates->addItem(QStringLiteral("%1 kbps").arg(kbps), kbps);
    }
    // In the order of the stored values: 0, 1, 2.
    auto* loudness = ItemAs<QComboBox>(kLoudness);
    loudness->addItem(QStringLiteral("leave as it is"));
    loudness->addItem(QStringLiteral("tag for players that read ReplayGain"));
    loudness->addItem(QStringLiteral("even out in the songs"));
}

// A stored count outside what the arrows allow shows clamped into their range; OK then stores what
// is shown.
void COptionsDlg::OnInitDialog()
{
    UpdateData(false);
    const CJobSettings settings;
    m_spinSubdirs->SetRange(kMinSubdirs, kMaxSubdirs);
    m_spinSubdirs->SetPos(std::clamp(settings.m_nSubdirCount, kMinSubdirs, kMaxSubdirs));
    m_bSplit = settings.m_bSplitIntoSubdirs;
    m_spinSubdirs->setEnabled(m_bSplit);
    m_bClean = settings.m_bCleanTargetDir;
    m_bIgnoreMissingFiles = settings.m_bIgnoreMissing;
    m_bIgnoreNonMp3Files = settings.m_bIgnoreNonMp3;
    m_bVerifyCopies = settings.m_bVerifyCopies;
    m_bUpdateTarget = settings.m_bUpdateTarget;
    m_bWritePlaylist = settings.m_bWritePlaylist;
    m_bConvertToMp3 = settings.m_bConvertToMp3;
    m_nMp3Bitrate = settings.m_nMp3Bitrate;
    m_nLoudness = settings.m_nLoudness;
    m_nGap = settings.m_nGap == 0 ? 0 : 2;
    m_bWriteImage = settings.m_bWriteImage;
    m_bAudioCd = settings.m_bAudioCd;
    m_bBurn = settings.m_bBurn;
    m_strDrives.reset();
    m_strBurnDrive = settings.m_strBurnDrive;
    m_strDisc = settings.m_strDisc;
    ListDiscSizes();
    m_strPathMap = settings.m_strPathMap;
    m_nRenumber = settings.m_nRenumberMethod;
    // The built-in profiles, then the user's own; a stored name that is neither stays listed.
    auto* players = ItemAs<QComboBox>(kPlayer);
    players->clear();
    std::vector<std::string> names = PlayerProfile::BuiltInNames();
    m_strPlayerProfiles = settings.m_strPlayerProfiles;
    for (const std::string& name : PlayerProfile::UserNames(m_strPlayerProfiles)) {
        names.push_back(name);
    }
    m_strPlayer = settings.m_strPlayer.empty() ? "any" : settings.m_strPlayer;
    if (std::find(names.begin(), names.end(), m_strPlayer) == names.end()) {
        names.push_back(m_strPlayer);
    }
    for (const std::string& name : names) {
        players->addItem(QString::fromStdString(name));
    }
    UpdateData(false);
    OnWriteImage();
    OnConvertToMp3();
    ShowPlayerPurpose();
}

// What the chosen player profile is for, in a line under the list.
void COptionsDlg::ShowPlayerPurpose()
{
    const std::string name = ItemAs<QComboBox>(kPlayer)->currentText().toStdString();
    const std::optional<PlayerProfile> player = PlayerProfile::Named(name, m_strPlayerProfiles);
    ItemAs<QLabel>(kPlayerPurpose)->setText(player ? QString::fromStdString(player->Purpose()) : QString());
}

// With conversion on, the mp3 filter no longer leaves out other audio, only what holds none: its
// box says so. The bitrate is of conversions alone.
void COptionsDlg::OnConvertToMp3()
{
    UpdateData(true);
    ItemAs<QCheckBox>(kIgnoreNonMp3)
        ->setText(m_bConvertToMp3 ? QStringLiteral("Ignore files that hold no audio")
                                  : QStringLiteral("Ignore files that don't have the extension '.mp3'"));
    ShowWhatTheDestinationUses();
}

// A stick or folder checked against the chosen player's profile: what it would miss or refuse,
// with the repair of what can be repaired on the user's word.
void COptionsDlg::OnCheckFolder()
{
    UpdateData(true);
    const QString title = QStringLiteral("Zobrel: Check Folder");
    std::string folder = CJobSettings().m_strTargetDir;
    if (!BrowseForFolder(folder, title.toStdString(), this)) {
        return;
    }
    // The player chosen in the list, which is stored only by OK.
    std::string why;
    const std::optional<PlayerProfile> player
        = PlayerProfile::Named(m_strPlayer, CJobSettings().m_strPlayerProfiles, &why);
    if (!player) {
        QMessageBox::warning(this, title, QString::fromStdString(why));
        return;
    }
    const media::SongConverter* converter = media::ConverterModule::Get(why);
    std::vector<StickFinding> found = CStickCheck(folder, *player, converter).Check();
    std::vector<std::string> failures;
    for (bool repaired = false;; repaired = true) {
        QString details;
        for (const std::string& failure : failures) {
            details += QString::fromStdString(failure) + QLatin1Char('\n');
        }
        for (const StickFinding& finding : found) {
            details += QString::fromStdString((finding.path.empty() ? "." : finding.path) + ": " + finding.Text())
                + QLatin1Char('\n');
        }
        QMessageBox box(failures.empty() ? QMessageBox::Information : QMessageBox::Warning, title,
            QStringLiteral("%1%2 for the player profile %3%4.")
                .arg(failures.empty()
                        ? QString()
                        : QStringLiteral("The repair stopped: %1\n\n").arg(QString::fromStdString(failures.front())))
                .arg(found.size() == 1 ? QStringLiteral("1 finding") : QStringLiteral("%1 findings").arg(found.size()))
                .arg(QString::fromStdString(player->name))
                .arg(repaired ? QStringLiteral(" after the repair") : QString()),
            QMessageBox::Close, this);
        box.setDetailedText(details);
        const std::vector<std::string> moves = CStickRepair::WhatMoves(found);
        QPushButton* repair
            = moves.empty() || repaired ? nullptr : box.addButton(QStringLiteral("Repair..."), QMessageBox::ActionRole);
        box.setDefaultButton(QMessageBox::Close);
        box.exec();
        if (repair == nullptr || box.clickedButton() != repair || !RepairAgreed(moves, this)) {
            return;
        }
        RepairOutcome outcome = CStickRepair(folder, *player, converter).Run();
        found = std::move(outcome.left);
        failures = std::move(outcome.failures);
    }
}

// The sizes of blank discs: of data discs, or an Audio CD's minutes; a size of the user's own
// ("700M") stays listed as it is.
void COptionsDlg::ListDiscSizes()
{
    auto* discs = ItemAs<QComboBox>(kDisc);
    discs->clear();
    if (m_bAudioCd) {
        discs->addItem(QStringLiteral("80 minutes"), QString());
        discs->addItem(QStringLiteral("74 minutes"), QStringLiteral("74"));
    } else {
        discs->addItem(QStringLiteral("none: one image"), QString());
        discs->addItem(QStringLiteral("CD (703 MiB)"), QStringLiteral("cd"));
        discs->addItem(QStringLiteral("DVD (4482 MiB)"), QStringLiteral("dvd"));
        discs->addItem(QStringLiteral("BD (23866 MiB)"), QStringLiteral("bd"));
    }
    // A size written by hand (or with --disc) shows as it is, an Audio CD's in its minutes.
    if (discs->findData(QString::fromStdString(m_strDisc)) < 0) {
        const std::optional<int> minutes = m_bAudioCd ? AudioCdLayout::DiscMinutes(m_strDisc) : std::nullopt;
        discs->addItem(minutes ? QStringLiteral("%1 minutes").arg(*minutes) : QString::fromStdString(m_strDisc),
            QString::fromStdString(m_strDisc));
    }
    discs->setCurrentIndex(discs->findData(QString::fromStdString(m_strDisc)));
}

// An image and an Audio CD exclude each other: checking one clears the other, and the disc sizes
// become those of its kind (a size of the other kind does not carry over).
void COptionsDlg::OnDiscKind(int box)
{
    const bool wasAudio = m_bAudioCd;
    UpdateData(true);
    if (box == kAudioCd && m_bAudioCd) {
        m_bWriteImage = false;
    }
    if (box == kWriteImage && m_bWriteImage) {
        m_bAudioCd = false;
    }
    if (m_bAudioCd != wasAudio) {
        m_strDisc.clear();
    }
    UpdateData(false);
    ListDiscSizes();
    OnWriteImage();
}

// The disc size and burning are of discs: they follow the image and Audio CD boxes, and burning
// needs a drive.
// The drives are looked for once images are asked for (a scan of real drives takes its time) and
// listed to choose from, the stored one among them.
void COptionsDlg::OnWriteImage()
{
    UpdateData(true);
    auto* drives = ItemAs<QComboBox>(kDrive);
    const bool discs = m_bWriteImage || m_bAudioCd;
    if (discs && !m_strDrives) {
        m_strDrives = CDiscBurner::Drives();
        if (!m_strBurnDrive.empty()
            && std::find(m_strDrives->begin(), m_strDrives->end(), m_strBurnDrive) == m_strDrives->end()) {
            m_strDrives->insert(m_strDrives->begin(), m_strBurnDrive);
        }
        drives->clear();
        for (const std::string& drive : *m_strDrives) {
            drives->addItem(QString::fromStdString(drive), QString::fromStdString(drive));
        }
        if (m_strDrives->empty()) {
            drives->addItem(QStringLiteral("no drive found"), QString());
        }
        drives->setCurrentIndex(std::max(0, drives->findData(QString::fromStdString(m_strBurnDrive))));
    }
    const bool anyDrive = m_strDrives && !m_strDrives->empty();
    ItemAs<QComboBox>(kDisc)->setEnabled(discs);
    ItemAs<QLabel>(kDiscLabel)->setEnabled(discs);
    ItemAs<QCheckBox>(kBurn)->setEnabled(discs && (anyDrive || m_bBurn));
    drives->setEnabled(discs && m_bBurn && anyDrive);
    ShowWhatTheDestinationUses();
    ShowDiscCount();
}

// How many discs the playlist dropped last takes as the dialog shows the discs, planned as a dry
// run plans it (while the dialog is open, no job runs); before any drop, or for a folder, nothing.
void COptionsDlg::ShowDiscCount()
{
    auto* line = ItemAs<QLabel>(kDiscCount);
    line->clear();
    UpdateData(true);
    if (m_lastPlaylist.empty() || !(m_bWriteImage || m_bAudioCd)) {
        return;
    }
    // Planned once for each kind and size: the plan looks at every song, and a box toggled beside
    // the size changes nothing of it.
    const std::string key = std::string(m_bAudioCd ? "cd " : "image ") + m_strDisc;
    auto counted = m_discCounts.find(key);
    if (counted == m_discCounts.end()) {
        platform::ProfileStore::Pin("write image", m_bWriteImage ? 1 : 0);
        platform::ProfileStore::Pin("audio cd", m_bAudioCd ? 1 : 0);
        platform::ProfileStore::Pin("disc", m_strDisc);
        counted = m_discCounts.emplace(key, DiscCount::Of(m_lastPlaylist)).first;
        platform::ProfileStore::ClearPins();
    }
    const std::optional<size_t> discs = counted->second;
    if (discs) {
        const std::string name = platform::PathParts::Split(m_lastPlaylist).fname;
        line->setText(QStringLiteral("%1 takes %2 %3.")
                          .arg(QString::fromStdString(name))
                          .arg(*discs)
                          .arg(*discs == 1 ? QStringLiteral("disc") : QStringLiteral("discs")));
    }
}

void COptionsDlg::OnSplitIntoSubdirs()
{
    UpdateData(true);
    ShowWhatTheDestinationUses();
}

// An Audio CD holds every song whole, a track each in playlist order, and an image is made afresh
// every time: the controls that change neither rest while it is chosen, and say why. What they
// hold stays stored for the folder.
void COptionsDlg::ShowWhatTheDestinationUses()
{
    const QString cd = QStringLiteral("An Audio CD holds every song whole, a track each in playlist order: "
                                      "this changes nothing on it");
    const QString image = QStringLiteral("A disc image is made afresh every time: no copy is kept from before");
    const auto rest = [this](int id, bool enabled, bool resting, const QString& why) {
        auto* control = ItemAs<QWidget>(id);
        control->setEnabled(enabled && !resting);
        control->setToolTip(resting ? why : QString());
    };
    for (const int id : {kSplit, kConvertToMp3, kPlayer, kPlayerLabel, kPlayerPurpose, kWritePlaylist}) {
        rest(id, true, m_bAudioCd, cd);
    }
    // An Audio CD's tracks can be evened out in their samples; it carries no tags of gain.
    if (auto* items = qobject_cast<QStandardItemModel*>(ItemAs<QComboBox>(kLoudness)->model())) {
        QStandardItem* tags = items->item(1);
        tags->setEnabled(!m_bAudioCd);
        tags->setToolTip(
            m_bAudioCd ? QStringLiteral("An Audio CD carries no tags: its tracks can be evened out") : QString());
    }
    for (const int id : kRenumberMethods) {
        rest(id, true, m_bAudioCd, cd);
    }
    rest(kSubdirArrows, m_bSplit, m_bAudioCd, cd);
    rest(kBitrate, m_bConvertToMp3, m_bAudioCd, cd);
    rest(kBitrateLabel, m_bConvertToMp3, m_bAudioCd, cd);
    rest(kUpdateTarget, true, m_bAudioCd || m_bWriteImage, m_bAudioCd ? cd : image);
    rest(kGap, true, !m_bAudioCd, QStringLiteral("The gap is the silence between an Audio CD's tracks"));
}

// The path map, one mapping a line, edited as text; a line that is no mapping is named and the
// text offered again, so that nothing typed is lost.
void COptionsDlg::OnSongFolders()
{
    QString text = QString::fromStdString(m_strPathMap);
    for (;;) {
        bool ok = false;
        text = QInputDialog::getMultiLineText(this, QStringLiteral("Zobrel: Song Folders"),
            QStringLiteral("Where the folders that playlists name are found here, one a line: the folder as "
                           "the playlists write it, '=', and the folder here. For example:\n"
                           "D:\\Music=/srv/music\n/storage/emulated/0=/media/phone"),
            text, &ok);
        if (!ok) {
            return;
        }
        QStringList lines;
        QString bad;
        for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            lines << line.trimmed();
            if (bad.isEmpty() && !CPathMap::ParseMapping(lines.back().toStdString())) {
                bad = line;
            }
        }
        if (bad.isEmpty()) {
            m_strPathMap = lines.join(QLatin1Char('\n')).toStdString();
            return;
        }
        QMessageBox::warning(this, QStringLiteral("Zobrel: Song Folders"),
            QStringLiteral("This line is no mapping: %1\nWrite the folder as the playlists write it, '=', and an "
                           "absolute folder here.")
                .arg(bad));
    }
}

void COptionsDlg::accept()
{
    {
        CJobSettings settings;
        UpdateData(true);
        settings.m_bCleanTargetDir = m_bClean;
        settings.m_bIgnoreMissing = m_bIgnoreMissingFiles;
        settings.m_bIgnoreNonMp3 = m_bIgnoreNonMp3Files;
        settings.m_bVerifyCopies = m_bVerifyCopies;
        settings.m_bUpdateTarget = m_bUpdateTarget;
        settings.m_bWritePlaylist = m_bWritePlaylist;
        settings.m_bConvertToMp3 = m_bConvertToMp3;
        settings.m_nMp3Bitrate = m_nMp3Bitrate;
        // A stored value that names no mode stays as it is unless another is chosen.
        if (m_nLoudness >= 0) {
            settings.m_nLoudness = m_nLoudness;
        }
        settings.m_bWriteImage = m_bWriteImage;
        settings.m_bAudioCd = m_bAudioCd;
        settings.m_nGap = m_nGap;
        settings.m_bBurn = m_bBurn && (m_bWriteImage || m_bAudioCd);
        settings.m_strDisc = m_strDisc;
        // The drive chosen is stored only where there was a choice; else the first found is taken.
        if (m_strDrives && !m_strDrives->empty()) {
            settings.m_strBurnDrive = m_strBurnDrive == m_strDrives->front() && settings.m_strBurnDrive.empty()
                ? std::string()
                : m_strBurnDrive;
        }
        settings.m_strPathMap = m_strPathMap;
        settings.m_strPlayer = m_strPlayer == "any" && settings.m_strPlayer.empty() ? std::string() : m_strPlayer;
        settings.m_bSplitIntoSubdirs = m_bSplit;
        settings.m_nRenumberMethod = m_nRenumber;
        settings.m_nSubdirCount = m_spinSubdirs->GetPos();
        SaveOrWarn(settings, this);
    }
    CPatternDlg::accept();
}

void COptionsDlg::UpdateData(bool fromControls)
{
    const std::pair<int, bool*> checks[] = {{kClean, &m_bClean}, {kIgnoreMissing, &m_bIgnoreMissingFiles},
        {kSplit, &m_bSplit}, {kIgnoreNonMp3, &m_bIgnoreNonMp3Files}, {kVerifyCopies, &m_bVerifyCopies},
        {kUpdateTarget, &m_bUpdateTarget}, {kWritePlaylist, &m_bWritePlaylist}, {kConvertToMp3, &m_bConvertToMp3},
        {kWriteImage, &m_bWriteImage}, {kBurn, &m_bBurn}, {kAudioCd, &m_bAudioCd}};
    for (const auto& [id, member] : checks) {
        auto* box = ItemAs<QCheckBox>(id);
        if (fromControls) {
            *member = box->isChecked();
        } else {
            const QSignalBlocker quiet(box);
            box->setChecked(*member);
        }
    }
    auto* players = ItemAs<QComboBox>(kPlayer);
    auto* bitrates = ItemAs<QComboBox>(kBitrate);
    if (fromControls) {
        m_nRenumber = -1;
        m_strPlayer = players->currentText().toStdString();
        m_nMp3Bitrate = bitrates->currentData().toInt();
        m_nLoudness = ItemAs<QComboBox>(kLoudness)->currentIndex();
        m_nGap = ItemAs<QComboBox>(kGap)->currentData().toInt();
        m_strDisc = ItemAs<QComboBox>(kDisc)->currentData().toString().toStdString();
        if (const QString drive = ItemAs<QComboBox>(kDrive)->currentData().toString(); !drive.isEmpty()) {
            m_strBurnDrive = drive.toStdString();
        }
    } else {
        ItemAs<QComboBox>(kDisc)->setCurrentIndex(
            ItemAs<QComboBox>(kDisc)->findData(QString::fromStdString(m_strDisc)));
        players->setCurrentText(QString::fromStdString(m_strPlayer));
        // A bitrate written into the settings by hand that the list lacks is shown as it is.
        if (bitrates->findData(m_nMp3Bitrate) < 0) {
            bitrates->addItem(QStringLiteral("%1 kbps").arg(m_nMp3Bitrate), m_nMp3Bitrate);
        }
        bitrates->setCurrentIndex(bitrates->findData(m_nMp3Bitrate));
        ItemAs<QComboBox>(kLoudness)->setCurrentIndex(m_nLoudness >= 0 && m_nLoudness <= 2 ? m_nLoudness : -1);
        ItemAs<QComboBox>(kGap)->setCurrentIndex(ItemAs<QComboBox>(kGap)->findData(m_nGap));
    }
    for (int method = 0; method < 4; ++method) {
        auto* button = ItemAs<QRadioButton>(kRenumberMethods[method]);
        if (fromControls) {
            m_nRenumber = button->isChecked() ? method : m_nRenumber;
        } else {
            // Exclusiveness is off for a moment, so that "none checked" can be shown too.
            button->setAutoExclusive(false);
            button->setChecked(method == m_nRenumber);
            button->setAutoExclusive(true);
        }
    }
}
