#pragma once

class CJobSettings;
class QWidget;

// Stores a settings record that the user changed in the window; when the profile cannot be
// written, a message box over parent says so and where.
void SaveOrWarn(CJobSettings& settings, QWidget* parent);
