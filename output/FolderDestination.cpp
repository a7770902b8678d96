/*
 * Passes each song straight to the copier and returns its result unchanged.
 */
#include "FolderDestination.h"

#include "platform/FileCopier.h"

int CFolderDestination::TakeAsItIs(
    size_t index, const std::string& song, const std::string& destination, platform::FileCopier& copier, std::string&)
{
    return copier.Copy(song, destination, index);
}
