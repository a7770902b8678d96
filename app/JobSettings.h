#pragma once

#include <string>

// The stored settings that steer the copy job. A record has no life of its own: constructing it
// loads every value from the profile, destroying it writes every value back, changed or not.
// Every user of the settings keeps a short-lived record of its own.
class CJobSettings
{
public:
    CJobSettings();
    virtual ~CJobSettings();
    CJobSettings(const CJobSettings&) = delete;
    CJobSettings& operator=(const CJobSettings&) = delete;

    int m_nSubdirCount = 12;
    int m_nRenumberMethod = 3; // 0 none, 1 add prefix, 2 replace, 3 smart add/replace
    bool m_bSplitIntoSubdirs = true;
    bool m_bCleanTargetDir = true;
    bool m_bIgnoreMissing = false;
    bool m_bIgnoreNonMp3 = true;
    std::string m_strTargetDir; // empty: the folder named after the playlist, beside it
    std::string m_strPathMap;   // Windows drives and shares mapped to folders, "D:\Music=/srv/music" a line
};
