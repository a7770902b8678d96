#pragma once

#include <string>
#include <utility>
#include <vector>

#include "PatternDlg.h"

// Lists the songs of the last job that could not be copied, each with its reason; "Ah, umm, OK",
// Enter, Esc and the close box end it.
class CFailedSongsDlg : public CPatternDlg
{
public:
    using Failures = std::vector<std::pair<std::string, std::string>>; // song, reason

    explicit CFailedSongsDlg(const Failures& failures, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;

private:
    const Failures& m_failures;
};
