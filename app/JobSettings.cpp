#include "JobSettings.h"

#include <variant>

#include "MessageCatalogue.h"
#include "platform/ProfileStore.h"

namespace {

// One row per stored value, in the order of loading and saving. A boolean is stored as an integer
// and is true only when that integer is exactly 1; the two counts are kept without range tests.
struct StoredValue
{
    const char* name;
    std::variant<std::string CJobSettings::*, bool CJobSettings::*, int CJobSettings::*> field;
    int defaultValue;
};

const StoredValue kStoredValues[] = {
    {"target directory", &CJobSettings::m_strTargetDir, 0},
    {"ignore missing files", &CJobSettings::m_bIgnoreMissing, 0},
    {"clean target dir", &CJobSettings::m_bCleanTargetDir, 1},
    {"split into subdirs", &CJobSettings::m_bSplitIntoSubdirs, 1},
    {"ignore non mp3", &CJobSettings::m_bIgnoreNonMp3, 1},
    {"renumber method", &CJobSettings::m_nRenumberMethod, 3},
    {"number of subdirs", &CJobSettings::m_nSubdirCount, 12},
    {"path map", &CJobSettings::m_strPathMap, 0},
    {"verify copies", &CJobSettings::m_bVerifyCopies, 0},
    {"update target", &CJobSettings::m_bUpdateTarget, 0},
    {"write playlist", &CJobSettings::m_bWritePlaylist, 0},
    {"convert to mp3", &CJobSettings::m_bConvertToMp3, 0},
    {"mp3 bitrate", &CJobSettings::m_nMp3Bitrate, 0},
    {"player", &CJobSettings::m_strPlayer, 0},
    {"write image", &CJobSettings::m_bWriteImage, 0},
    {"disc", &CJobSettings::m_strDisc, 0},
    {"burn", &CJobSettings::m_bBurn, 0},
    {"burn drive", &CJobSettings::m_strBurnDrive, 0},
    {"player profiles", &CJobSettings::m_strPlayerProfiles, 0},
    {"loudness", &CJobSettings::m_nLoudness, 0},
    {"audio cd", &CJobSettings::m_bAudioCd, 0},
    {"gap", &CJobSettings::m_nGap, 2},
};

template <typename... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

CJobSettings::CJobSettings()
{
    const platform::ProfileStore profile;
    for (const StoredValue& value : kStoredValues) {
        std::visit(
            Overloaded {
                [&](std::string CJobSettings::*field) { this->*field = profile.GetString(value.name, {}); },
                [&](bool CJobSettings::*field) { this->*field = profile.GetInt(value.name, value.defaultValue) == 1; },
                [&](int CJobSettings::*field) { this->*field = profile.GetInt(value.name, value.defaultValue); },
            },
            value.field);
        m_inProfile.push_back(profile.Has(value.name));
    }
    m_loaded = Values();
}

// Failures are not reported here, after the record's user is done: the values are then simply not
// stored. Front ends that store on the user's word call Save and say so.
CJobSettings::~CJobSettings()
{
    Save();
}

bool CJobSettings::Save()
{
    const std::vector<Value> values = Values();
    std::vector<size_t> changed;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] != m_loaded[i] || !m_inProfile[i]) {
            changed.push_back(i);
        }
    }
    if (changed.empty()) {
        return true;
    }
    platform::ProfileStore profile;
    for (const size_t i : changed) {
        if (const int* number = std::get_if<int>(&values[i])) {
            profile.WriteInt(kStoredValues[i].name, *number);
        } else {
            profile.WriteString(kStoredValues[i].name, std::get<std::string>(values[i]));
        }
    }
    const bool saved = profile.Sync();
    m_loaded = values;
    m_inProfile.assign(values.size(), true);
    return saved;
}

std::string CJobSettings::NotSavedText()
{
    return MessageCatalogue::Format(MessageCatalogue::kSettingsNotSaved, platform::ProfileStore().Location());
}

std::optional<std::string> CJobSettings::UnreadableText()
{
    const std::optional<std::string>& failure = platform::ProfileStore::ReadFailure();
    if (!failure) {
        return std::nullopt;
    }
    return MessageCatalogue::Format(
        MessageCatalogue::kSettingsUnreadable, platform::ProfileStore().Location(), *failure);
}

// The fields in the order of the table, a flag as the integer it is stored as.
std::vector<CJobSettings::Value> CJobSettings::Values() const
{
    std::vector<Value> values;
    for (const StoredValue& value : kStoredValues) {
        std::visit(Overloaded {
                       [&](std::string CJobSettings::*field) { values.emplace_back(this->*field); },
                       [&](bool CJobSettings::*field) { values.emplace_back(this->*field ? 1 : 0); },
                       [&](int CJobSettings::*field) { values.emplace_back(this->*field); },
                   },
            value.field);
    }
    return values;
}

std::optional<PlayerProfile> CJobSettings::Player(std::string* why) const
{
    // An Audio CD is for CD players: the profile of a player of files has nothing to say about it.
    return PlayerProfile::Named(m_strPlayer.empty() || m_bAudioCd ? "any" : m_strPlayer, m_strPlayerProfiles, why);
}

bool CJobSettings::Mp3Only() const
{
    const std::optional<PlayerProfile> player = Player();
    return m_bIgnoreNonMp3 || (player && player->mp3Only);
}
