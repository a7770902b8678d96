#include "CopyNamer.h"

#include <cstdio>

#include "JobSettings.h"
#include "TextFormat.h"

namespace {

// A decimal format whose precision is the number of characters of count written with "%d":
// 7 gives "%.1d", 100 gives "%.3d".
std::string NumberFormatFor(int count)
{
    const std::string digits = TextFormat::Format("%d", count);
    return TextFormat::Format("%%.%dd", static_cast<int>(digits.size()));
}

} // namespace

CCopyNamer::CCopyNamer(std::string targetDir, int presentCount, const CJobSettings& /*settings*/)
    : m_targetDir(std::move(targetDir))
    , m_fileNumberFormat(NumberFormatFor(presentCount))
{ }

const std::string& CCopyNamer::NumberText()
{
    m_numberText = TextFormat::Format(m_fileNumberFormat, m_runningNumber);
    return m_numberText;
}

std::string_view CCopyNamer::NewTitle(std::string_view title, const std::string& /*numberText*/)
{
    return title;
}

void CCopyNamer::Advance()
{
    ++m_runningNumber;
}
