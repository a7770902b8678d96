#pragma once

#include "SongDestination.h"

// The output folder: every song copied into it.
class CFolderDestination : public CSongDestination
{
public:
    int TakeAsItIs(size_t index, const std::string& song, const std::string& destination, platform::FileCopier& copier,
        std::string& reason) override;
    bool MakesCopies() const override { return true; }
};
