#pragma once

#include <string>

#include "PatternDlg.h"

// Asks whether a set's sync may go ahead: its preview (each playlist's songs to add, keep, rename
// and remove, and the whole set's), a bar of how full the device will be afterwards, and the
// question. "Yes" and Enter give 6, "No" gives 7, Esc gives 2.
class CSetSyncDlg : public CPatternDlg
{
public:
    // fullAfter: the share of the device taken afterwards, 0 to 1; negative: not known (no bar).
    CSetSyncDlg(const std::string& preview, double fullAfter, QWidget* parent = nullptr);
};
