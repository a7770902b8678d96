#pragma once

#include <string>

#include "PatternDlg.h"

// Asks one question: "Yes" and Enter give 6, "No" gives 7, Esc gives 2. It has no close box.
class CYesNoDlg : public CPatternDlg
{
public:
    explicit CYesNoDlg(const std::string& question, QWidget* parent = nullptr);

protected:
    void OnInitDialog() override;

private:
    std::string m_strShown;
    std::string m_strQuestion;
};
