#include "JobSettings.h"

#include <variant>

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
    }
}

// Write failures are not reported: the values of this record are then simply not stored.
CJobSettings::~CJobSettings()
{
    platform::ProfileStore profile;
    for (const StoredValue& value : kStoredValues) {
        std::visit(Overloaded {
                       [&](std::string CJobSettings::*field) { profile.WriteString(value.name, this->*field); },
                       [&](bool CJobSettings::*field) { profile.WriteInt(value.name, this->*field ? 1 : 0); },
                       [&](int CJobSettings::*field) { profile.WriteInt(value.name, this->*field); },
                   },
            value.field);
    }
}
