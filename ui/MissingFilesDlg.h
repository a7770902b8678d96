#pragma once

#include <string>
#include <vector>

#include "PatternDlg.h"

// Lists the songs of the playlist that were not found and lets the user go on without them
// ("Ah, umm, OK", Enter: 1) or stop the job ("Cancel", Esc, the close box: 2).
class CMissingFilesDlg : public CPatternDlg
{
public:
    explicit CMissingFilesDlg(QWidget* parent = nullptr);

    // The job's list; it must outlive the dialog's run.
    void SetMissingFiles(const std::vector<std::string>* missingFiles) { m_pMissingFiles = missingFiles; }

    const std::string& MissingList() const { return m_strMissingList; }

protected:
    void OnInitDialog() override;

private:
    std::string m_strMissingList; // each path followed by a line end
    const std::vector<std::string>* m_pMissingFiles = nullptr;
};
