#pragma once

#include <string>

// Where the program's file and folder dialogs open when they have no folder of their own to show:
// the folder last used in one of them, else the user's music folder, else the home folder.
namespace StartFolder {

std::string Get();

// Keeps the folder of a path chosen in a dialog (the path itself when it is a folder).
void Remember(const std::string& chosen);

} // namespace StartFolder
