#pragma once

#include <string>
#include <string_view>
#include <vector>

// Where a repair's moved entries wait, and the record of what each waiting place is for: a hidden
// folder in the folder repaired that holds numbered places and a journal. A place is recorded on
// the device (folder and role) before it is made, so that whatever ends a repair, the next one
// knows where each waiting entry belongs.
class CRepairJournal
{
public:
    static constexpr std::string_view kFolderName = ".zobrel-repair";

    enum class Role {
        kWaiting,   // a folder's entries, moved out so that they come back in name order
        kRewritten, // songs with their new tags, to take their old versions' places
        kReplaced,  // the old versions of rewritten songs, until the new ones stand
    };
    struct Place
    {
        int number = 0;
        Role role = Role::kWaiting;
        std::string folder; // the folder its entries belong in, relative, "/" at its end; empty for the root
        std::string Path(const std::string& root) const;
    };

    // root: the folder repaired, "/" at its end.
    explicit CRepairJournal(std::string root);

    // The places an earlier repair left, as its journal records them. A numbered place on the device
    // that the journal does not record (or a journal that cannot be read) is named in unrecorded.
    std::vector<Place> Read(std::vector<std::string>& unrecorded);

    // A new place for the folder's entries: recorded on the device, then made. 0 or the error number.
    int Open(Role role, const std::string& folder, Place& place);

    // Every place is empty: they, the journal and the hidden folder go. 0 or the error number.
    int Close();

    std::string FolderPath() const;

    // Whether the device takes a name, tried in a hidden folder of the journal's: a probe killed
    // before it is removed never stands under a song's name (where the next repair would take it
    // for the song), and the journal's close clears it. 0 or the device's error number.
    int ProbeName(const std::string& name);

private:
    int Write() const;

    std::string m_root;
    std::vector<Place> m_places;
    int m_next = 1;
};
