#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "PlayerProfile.h"
#include "RepairJournal.h"
#include "StickCheck.h"

namespace media {
class SongConverter;
}

// What a repair did: the findings left, and each step that failed, in words (the song, the reason
// and where the song stands or waits).
struct RepairOutcome
{
    std::vector<StickFinding> left;
    std::vector<std::string> failures;
};

// Repairs what the check finds and can be repaired without deleting anything: tags and covers
// (with a profile that says which), and the order of FAT folders. Nothing is trusted to the
// driver: no folder is ever renamed (FAT drivers can lose what a renamed folder holds), no move
// ever replaces a file, a name beyond plain letters is tried on the device before anything is
// moved under it, and after every move the file must stand where it went, of its size. Moved
// entries wait in places of their own that a journal records first; a repair begins by putting
// back whatever an earlier one left waiting, and a step that fails ends the repair.
class CStickRepair
{
public:
    CStickRepair(std::string folder, PlayerProfile profile, const media::SongConverter* converter);

    RepairOutcome Run();

    // What a repair will move, in words, for the question before it: the folders to put in order
    // and the songs to tag anew.
    static std::vector<std::string> WhatMoves(const std::vector<StickFinding>& findings);

private:
    bool Recover();
    bool PutBack(const CRepairJournal::Place& place);
    bool Settle(const CRepairJournal::Place& place);
    bool RewriteTags(const std::string& relative);
    bool PutInOrder(const std::string& relative);
    bool NamesAccepted(const std::string& folder, const std::string& shown);
    bool MoveEntries(const std::string& from, const std::string& to);
    bool MoveFile(const std::string& from, const std::string& to);
    bool Fail(std::string text);
    std::string Shown(const std::string& path) const;

    std::string m_folder; // ends with "/"
    PlayerProfile m_profile;
    const media::SongConverter* m_converter;
    CStickCheck m_check;
    CRepairJournal m_journal;
    std::map<std::pair<CRepairJournal::Role, std::string>, CRepairJournal::Place> m_rewritePlaces; // by folder
    std::vector<std::string> m_failures;
    bool m_stopped = false; // a move failed: nothing more is moved
};
