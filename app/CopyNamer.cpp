#include "CopyNamer.h"

#include <algorithm>

#include "JobSettings.h"
#include "TextFormat.h"
#include "ZobrelApp.h"
#include "platform/PathParts.h"

namespace {

// A decimal format whose precision is the number of characters of count written with "%d":
// 7 gives "%.1d", 100 gives "%.3d", so that numbers are zero-padded to the width of the count.
std::string NumberFormatFor(int count)
{
    const std::string digits = TextFormat::Format("%d", count);
    return TextFormat::Format("%%.%dd", static_cast<int>(digits.size()));
}

} // namespace

// A stored subfolder count below 1 would divide by zero; such a job uses one subfolder instead.
CCopyNamer::CCopyNamer(std::string targetDir, int presentCount, const CJobSettings& settings)
    : m_targetDir(std::move(targetDir))
    , m_split(settings.m_bSplitIntoSubdirs)
    , m_subdirCount(std::max(1, settings.m_nSubdirCount))
    , m_renumberMethod(settings.m_nRenumberMethod)
    , m_quota(m_split ? presentCount / m_subdirCount : 0)
    , m_remainder(m_split ? presentCount % m_subdirCount : 0)
    , m_currentFolder(m_targetDir)
    , m_folderNumberFormat(NumberFormatFor(m_subdirCount))
    , m_fileNumberFormat(NumberFormatFor(presentCount))
{ }

const std::string& CCopyNamer::NextFolder(bool& isNew)
{
    isNew = false;
    if (m_split && m_folderNumber > m_lastCreatedFolder) {
        m_currentFolder.assign(m_targetDir)
            .append(TextFormat::Format(m_folderNumberFormat, m_folderNumber))
            .append(1, platform::kNativeSeparator);
        m_lastCreatedFolder = m_folderNumber;
        isNew = true;
    }
    return m_currentFolder;
}

const std::string& CCopyNamer::NumberText()
{
    m_numberText = TextFormat::Format(m_fileNumberFormat, m_runningNumber);
    return m_numberText;
}

std::string_view CCopyNamer::NewTitle(std::string_view title, const std::string& numberText)
{
    int length = 0;
    const int start = CZobrelApp::FindNumber(title, length);
    switch (m_renumberMethod) {
    case 1: // add prefix
        m_title.assign(numberText).append(1, '_').append(title);
        return m_title;
    case 2: // replace the first number; a title without one stays as it is
        if (start < 0) {
            return title;
        }
        m_title.assign(title.substr(0, static_cast<size_t>(start)))
            .append(numberText)
            .append(title.substr(std::min(title.size(), static_cast<size_t>(start + length))));
        return m_title;
    case 3: // smart: replace a leading number, else add a prefix
        if (start == 0) {
            m_title.assign(numberText).append(title.substr(static_cast<size_t>(length)));
        } else {
            m_title.assign(numberText).append(1, '_').append(title);
        }
        return m_title;
    default: // 0, and any unknown method: the title unchanged
        return title;
    }
}

void CCopyNamer::Advance()
{
    ++m_runningNumber;
    if (!m_split) {
        return;
    }
    ++m_countInFolder;
    // The first m_remainder subfolders take one song more than the quota.
    if (m_countInFolder > m_quota + 1 || (m_countInFolder == m_quota + 1 && m_remainder < m_lastCreatedFolder)) {
        ++m_folderNumber;
        m_countInFolder = 1;
    }
}
