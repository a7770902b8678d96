#pragma once

#include <string>

class QWidget;

// Lets the user pick a folder, opening on `path` (or, when it is empty, where the program's dialogs
// start: the folder last used, the music folder, home). When a folder with a file-system path is chosen,
// `path` becomes it and the result is true; otherwise `path` stays as it was. The picker is modal
// over its owner, so that nothing else changes the settings while it is open.
bool BrowseForFolder(std::string& path, const std::string& title, QWidget* owner);
