#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/stat.h>

#include "output/PlaylistSet.h"
#include "support/FatMount.h"
#include "support/ProgramRun.h"
#include "support/TempFolder.h"
#include "support/TmpfsMount.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFinished = "We're finnish. (Suomi anyone?)";

// Every file below a folder with its size and a hash of its bytes, hidden ones aside.
std::map<std::string, std::string> FilesBelow(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_regular_file() && name.find("/.") == std::string::npos && !name.starts_with('.')) {
            const std::string bytes = ReadWholeFile(entry.path().string());
            files[name] = std::to_string(bytes.size()) + " #" + std::to_string(std::hash<std::string> {}(bytes));
        }
    }
    return files;
}

// The names in a folder in the order of its entries on the disk, hidden ones aside.
std::vector<std::string> EntryOrder(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (!entry.path().filename().string().starts_with('.')) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Each file below a folder with its size and modification time: what a sync must leave alone.
std::map<std::string, std::string> Untouched(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        struct stat info = {};
        ::stat(entry.path().c_str(), &info);
        files[fs::relative(entry.path(), folder).string()]
            = std::to_string(info.st_size) + " @" + std::to_string(info.st_mtim.tv_sec);
    }
    return files;
}

// How many questions a run answered with --yes.
int Questions(const std::string& err)
{
    int count = 0;
    for (size_t at = err.find("(--yes)"); at != std::string::npos; at = err.find("(--yes)", at + 1)) {
        ++count;
    }
    return count;
}

// A stick of several playlists, made as a set, then synced a week later after the playlists
// changed: the real program on a FAT image (where fusefat is there) or in a plain folder.
class SetSyncTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (GetParam()) {
#ifdef __SANITIZE_ADDRESS__
            GTEST_SKIP() << "the fault library does not go with the address sanitizer";
#endif
            m_mount = std::make_unique<FatMount>(m_temp / "fat.img", m_stick);
            if (!m_mount->Mounted()) {
                GTEST_SKIP() << "needs fusefat, mkfs.vfat and root";
            }
        }
    }

    bool Fat() const
    {
        return GetParam();
    }

    // A song of a few kilobytes, distinct by its bytes, made a week ago as a library's songs are.
    void Song(const std::string& name, const std::string& salt = {})
    {
        const size_t seed = std::hash<std::string> {}(name + salt);
        std::string bytes(2000 + seed % 1000, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<char>((i * 131 + seed) % 251);
        }
        const std::string path = m_temp.Write(m_library + "/" + name, bytes + salt);
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 7 * 24 * 3600, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
    }

    // A playlist of the songs, which are made where they are not there yet.
    std::string Playlist(const std::string& name, const std::vector<std::string>& songs)
    {
        std::string lines;
        for (const std::string& song : songs) {
            if (!fs::exists(m_temp / (m_library + "/" + song))) {
                Song(song);
            }
            lines += m_library + "/" + song + "\n";
        }
        return m_temp.Write(name, lines);
    }

    static std::vector<std::string> Numbered(const std::string& stem, int count)
    {
        std::vector<std::string> names;
        for (int i = 1; i <= count; ++i) {
            names.push_back(stem + " " + std::to_string(i) + ".mp3");
        }
        return names;
    }

    ProgramRun Run(std::vector<std::string> options, const std::vector<std::string>& environment = {})
    {
        std::vector<std::string> arguments = {"--headless", "--split", "3"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return ProgramRun::Of(arguments, m_temp / "config", environment);
    }

    // The name of the playlist that is accented where the file system takes it (fusefat does not).
    std::string KidsName() const
    {
        return Fat() ? "Kids" : "Kinderlieder für unterwegs";
    }

    TempFolder m_temp;
    std::string m_stick = m_temp.MakeFolder("stick");
    std::string m_library = "music";
    std::unique_ptr<FatMount> m_mount;
};

// Three playlists (two share songs) made as a set; a week later one changed by a song, one
// leaves, one joins. The preview's counts are what the sync then does, and the stick ends equal to
// single full runs of its playlists, file for file and in entry order, with the set's record.
TEST_P(SetSyncTest, SyncEndsLikeSingleRunsAndDoesWhatItPreviewed)
{
    std::vector<std::string> road = Numbered("Road", 9);
    std::vector<std::string> chill = Numbered("Chill", 4);
    chill.push_back(road[2]); // shared
    const std::string kids = KidsName();
    const std::string roadList = Playlist("Road.m3u", road);
    const std::string chillList = Playlist("Chill.pls.m3u", chill);
    const std::string kidsList = Playlist(kids + ".m3u", Numbered("Kid", 3));
    const ProgramRun made = Run({"--target", m_stick, roadList, chillList, kidsList});
    ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
    EXPECT_EQ(EntryOrder(m_stick), (std::vector<std::string> {"Road", "Chill.pls", kids}));

    // A week later.
    road[4] = "Road new.mp3";
    Playlist("Road.m3u", road);
    const std::string partyList = Playlist("Party.m3u", Numbered("Party", 4));
    const std::vector<std::string> sync
        = {"--sync", m_stick, "--add-playlist", partyList, "--remove-playlist", "Chill.pls"};
    std::vector<std::string> dryRun = sync;
    dryRun.push_back("--dry-run");
    const ProgramRun preview = Run(dryRun);
    ASSERT_EQ(preview.exitStatus, 0) << preview.out << preview.err;
    EXPECT_NE(preview.out.find("Road: 1 to add, 8 to keep, 0 to rename, 1 to remove, "), std::string::npos)
        << preview.out;
    EXPECT_NE(
        preview.out.find("Chill.pls leaves the set: its folder " + m_stick + "/Chill.pls/ goes with its 5 songs."),
        std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find(kids + ": 0 to add, 3 to keep, 0 to rename, 0 to remove, 0 bytes to write."),
        std::string::npos)
        << preview.out;
    EXPECT_NE(preview.out.find("Party (new): 4 to add, "), std::string::npos) << preview.out;
    EXPECT_NE(preview.out.find("In all: 5 to add, 11 to keep, 0 to rename, 6 to remove, "), std::string::npos)
        << preview.out;

    // Removing asks first; without an answer nothing changes.
    const std::map<std::string, std::string> before = Untouched(m_stick);
    const ProgramRun unanswered = Run(sync);
    EXPECT_EQ(unanswered.exitStatus, 1) << unanswered.out << unanswered.err;
    EXPECT_NE(unanswered.out.find("Stopped: nothing was changed."), std::string::npos) << unanswered.out;
    EXPECT_EQ(Untouched(m_stick), before);

    std::vector<std::string> agreed = sync;
    agreed.push_back("--yes");
    const ProgramRun synced = Run(agreed);
    ASSERT_EQ(synced.exitStatus, 0) << synced.out << synced.err;
    EXPECT_NE(
        synced.out.find("1 song was copied to " + m_stick + "/Road/, 8 were kept from before."), std::string::npos)
        << synced.out;
    EXPECT_NE(synced.out.find("4 songs were copied to " + m_stick + "/Party/."), std::string::npos) << synced.out;

    // The single runs on a file system like the stick's: FAT keeps its entries in the order made.
    const std::string fresh = m_temp.MakeFolder("fresh");
    std::unique_ptr<FatMount> freshMount;
    if (Fat()) {
        freshMount = std::make_unique<FatMount>(m_temp / "fresh.img", fresh);
        ASSERT_TRUE(freshMount->Mounted());
    }
    for (const auto& [name, list] : {std::pair {std::string("Road"), roadList}, std::pair {kids, kidsList},
             std::pair {std::string("Party"), partyList}}) {
        const ProgramRun single = Run({"--target", fresh + "/" + name, "--write-playlist", list});
        ASSERT_EQ(single.exitStatus, 0) << single.out << single.err;
        EXPECT_EQ(FilesBelow(m_stick + "/" + name), FilesBelow(fresh + "/" + name)) << name;
        EXPECT_EQ(ReadWholeFile(m_stick + "/" + name + "/" + name + ".m3u"),
            ReadWholeFile(fresh + "/" + name + "/" + name + ".m3u"));
        if (Fat()) {
            for (const std::string& subfolder : EntryOrder(fresh + "/" + name)) {
                if (fs::is_directory(fresh + "/" + name + "/" + subfolder)) {
                    EXPECT_EQ(EntryOrder(m_stick + "/" + name + "/" + subfolder),
                        EntryOrder(fresh + "/" + name + "/" + subfolder))
                        << name << "/" << subfolder;
                }
            }
        }
    }
    std::vector<std::string> top = EntryOrder(m_stick);
    std::sort(top.begin(), top.end());
    std::vector<std::string> expected = {"Party", "Road", kids};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(top, expected);
    int error = 0;
    const std::optional<PlaylistSet> set = PlaylistSet::Read(m_stick + "/", error);
    ASSERT_TRUE(set);
    ASSERT_EQ(set->members.size(), 3U);
    EXPECT_EQ(set->members[2].playlist, partyList);
    EXPECT_FALSE(set->members[0].leaving);
}

// A playlist moved away and one whose library is not mounted leave their folders as they stand,
// each named; the sync says it did not bring every playlist up to date.
TEST_P(SetSyncTest, MissingSourcesLeaveTheirFoldersAlone)
{
    const std::string roadList = Playlist("Road.m3u", Numbered("Road", 4));
    m_library = "other";
    const std::string chillList = Playlist("Chill.m3u", Numbered("Chill", 3));
    ASSERT_EQ(Run({"--target", m_stick, roadList, chillList}).exitStatus, 0);
    // The stick as a week in the car left it: whatever the sync wrote would have a time of now
    // (where the file system keeps the times it is given; this FAT driver does not).
    for (const auto& entry : fs::recursive_directory_iterator(m_stick)) {
        const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 7 * 24 * 3600, 0}};
        ::utimensat(AT_FDCWD, entry.path().c_str(), times, 0);
    }
    const std::map<std::string, std::string> before = Untouched(m_stick);
    fs::rename(roadList, m_temp / "Road.moved");
    fs::rename(m_temp / "other", m_temp / "other.unmounted");
    const ProgramRun sync = Run({"--sync", m_stick, "--yes"});
    EXPECT_EQ(sync.exitStatus, 3) << sync.out << sync.err;
    EXPECT_NE(sync.err.find("Road can't be synced (No such file or directory): its folder " + m_stick
                  + "/Road/ is left as it is."),
        std::string::npos)
        << sync.err;
    EXPECT_NE(sync.err.find("Chill can't be synced (none of its 3 songs is there)"), std::string::npos) << sync.err;
    EXPECT_EQ(Untouched(m_stick), before);
}

// A leaving playlist's folder that holds what Zobrel did not make stays as it is; the playlist
// leaves the set all the same.
TEST_P(SetSyncTest, LeavingFolderWithOthersFilesStays)
{
    const std::string roadList = Playlist("Road.m3u", Numbered("Road", 2));
    const std::string chillList = Playlist("Chill.m3u", Numbered("Chill", 2));
    ASSERT_EQ(Run({"--target", m_stick, roadList, chillList}).exitStatus, 0);
    std::ofstream(m_stick + "/Chill/notes.txt") << "mine";
    const ProgramRun sync = Run({"--sync", m_stick, "--remove-playlist", "Chill", "--yes"});
    EXPECT_EQ(sync.exitStatus, 0) << sync.out << sync.err;
    EXPECT_NE(sync.err.find("holds what Zobrel did not make, and stays as it is."), std::string::npos) << sync.err;
    EXPECT_TRUE(fs::exists(m_stick + "/Chill/notes.txt"));
    EXPECT_EQ(FilesBelow(m_stick + "/Chill").size(), 4U); // its two songs, its playlist and the note
    int error = 0;
    EXPECT_EQ(PlaylistSet::Read(m_stick + "/", error)->members.size(), 1U);
    EXPECT_EQ(Run({"--sync", m_stick, "--remove-playlist", "Chill"}).exitStatus, 2) << "no longer a member";
}

// One playlist given for a folder that holds a set joins the set in a folder of its own, instead
// of taking the device's folder for its copies.
TEST_P(SetSyncTest, OnePlaylistForAFolderWithASetJoinsIt)
{
    const std::string road = Playlist("Road.m3u", Numbered("Road", 1));
    const std::string chill = Playlist("Chill.m3u", Numbered("Chill", 1));
    ASSERT_EQ(Run({"--target", m_stick, road, chill}).exitStatus, 0);
    const ProgramRun joined = Run({"--target", m_stick, Playlist("Kids.m3u", Numbered("Kid", 1))});
    EXPECT_EQ(joined.exitStatus, 0) << joined.out << joined.err;
    std::vector<std::string> top = EntryOrder(m_stick);
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string> {"Chill", "Kids", "Road"}));
    int error = 0;
    EXPECT_EQ(PlaylistSet::Read(m_stick + "/", error)->members.size(), 3U);
}

// For a player that plays folders in name order, the folders are numbered as the playlists
// joined: one that leaves leaves its number unused, one that joins takes the next.
TEST_P(SetSyncTest, FoldersNumberedForPlayersThatPlayThemInNameOrder)
{
    const std::string road = Playlist("Road.m3u", Numbered("Road", 1));
    const std::string chill = Playlist("Chill.m3u", Numbered("Chill", 1));
    ASSERT_EQ(Run({"--player", "stick", "--target", m_stick, road, chill}).exitStatus, 0);
    const std::string kids = Playlist("Kids.m3u", Numbered("Kid", 1));
    const ProgramRun sync
        = Run({"--player", "stick", "--sync", m_stick, "--remove-playlist", "Road", "--add-playlist", kids, "--yes"});
    EXPECT_EQ(sync.exitStatus, 0) << sync.out << sync.err;
    std::vector<std::string> top = EntryOrder(m_stick);
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string> {"02 Chill", "03 Kids"}));
}

// A sync killed at any step (a member's copy, a removal, the record, a leaving folder's removal)
// on a FAT image: the next sync finishes, leaves no folder half-named nor anything of its own
// behind, and ends as a sync without the kill ends.
TEST_P(SetSyncTest, KilledSyncIsFinishedByTheNext)
{
    if (!Fat()) {
        GTEST_SKIP() << "the kill series runs on FAT";
    }
    m_mount.reset();
    const std::vector<std::string> road = Numbered("Road", 6);
    std::vector<std::string> changed = road;
    changed[2] = "Road new.mp3";
    const std::vector<std::string> chill = Numbered("Chill", 3);
    const std::vector<std::string> party = Numbered("Party", 3);
    int attempt = 0;
    // A stick with the set as a week ago, and the sync of this week.
    const auto stickOfLastWeek = [&](std::unique_ptr<FatMount>& mount, std::string& stick) {
        stick = m_temp.MakeFolder("stick" + std::to_string(++attempt));
        mount = std::make_unique<FatMount>(m_temp / ("fat" + std::to_string(attempt) + ".img"), stick);
        ASSERT_TRUE(mount->Mounted());
        const ProgramRun made = Run({"--target", stick, Playlist("Road.m3u", road), Playlist("Chill.m3u", chill)});
        ASSERT_EQ(made.exitStatus, 0) << made.out << made.err;
        Playlist("Road.m3u", changed);
        Playlist("Party.m3u", party);
    };
    const auto sync = [this](const std::string& stick, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> options = {"--sync", stick, "--add-playlist", m_temp / "Party.m3u", "--yes"};
        int error = 0;
        if (const std::optional<PlaylistSet> set = PlaylistSet::Read(stick + "/", error); set && set->Find("Chill")) {
            options.insert(options.end(), {"--remove-playlist", "Chill"});
        }
        return Run(options, environment);
    };

    std::unique_ptr<FatMount> mount;
    std::string clean;
    stickOfLastWeek(mount, clean);
    const std::string counts = m_temp / "counts.txt";
    const ProgramRun counted = sync(clean, {"ZOBREL_FAULT_COUNT=" + counts});
    ASSERT_EQ(counted.exitStatus, 0) << counted.out << counted.err;
    const std::map<std::string, long> calls = CallCounts(counts);
    std::map<std::string, std::map<std::string, std::string>> expected;
    for (const char* member : {"Road", "Party"}) {
        expected[member] = FilesBelow(clean + "/" + member);
    }
    for (const char* call :
        {"rename", "renameat", "renameat2", "linkat", "unlink", "unlinkat", "rmdir", "mkdir", "fsync", "syncfs"}) {
        const long count = calls.contains(call) ? calls.at(call) : 0;
        for (long position = 1; position <= count; position += std::max(1L, count / 6)) {
            const std::string fault = std::string(call) + ":" + std::to_string(position) + ":kill";
            SCOPED_TRACE(fault);
            std::string stick;
            stickOfLastWeek(mount, stick);
            // A run may make fewer calls than the one counted (a checkpoint less): then it ran to its end.
            const ProgramRun killed = sync(stick, {"ZOBREL_FAULT=" + fault});
            EXPECT_TRUE(killed.exitStatus == -1 || killed.exitStatus == 0) << killed.out << killed.err;
            const ProgramRun next = sync(stick);
            EXPECT_EQ(next.exitStatus, 0) << next.out << next.err;
            // No question that the sync without the kill did not ask.
            EXPECT_LE(Questions(next.err), Questions(counted.err)) << next.err;
            std::vector<std::string> top = EntryOrder(stick);
            std::sort(top.begin(), top.end());
            EXPECT_EQ(top, (std::vector<std::string> {"Party", "Road"}));
            for (const auto& [member, files] : expected) {
                EXPECT_EQ(FilesBelow(stick + "/" + member), files) << member;
            }
            for (const auto& entry : fs::recursive_directory_iterator(stick)) {
                const std::string name = entry.path().filename().string();
                EXPECT_TRUE(!name.starts_with(".zobrel-") || name == ".zobrel-set" || name == ".zobrel-manifest")
                    << entry.path() << " was left over";
            }
            mount.reset();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SetSyncTest, ::testing::Values(false, true),
    [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Fat" : "Folder"; });

// The room is counted over the whole set, with what leaving members give back: a playlist that
// does not fit beside the others is refused before anything changes, with how much is missing, and
// fits once another leaves. A player's limit of folders in all counts every member's folders.
TEST(SetRoom, CountedOverTheSet)
{
    TempFolder temp;
    const std::string stick = temp.MakeFolder("stick");
    const TmpfsMount mount(stick, 900 * 1024);
    if (!mount.Mounted()) {
        GTEST_SKIP() << "mounting needs root";
    }
    const auto playlist = [&temp](const std::string& name, int songs) {
        std::string lines;
        for (int i = 0; i < songs; ++i) {
            const std::string song = "music/" + name + std::to_string(i) + ".mp3";
            temp.Write(song, std::string(100 * 1024, static_cast<char>('a' + i)));
            lines += song + "\n";
        }
        return temp.Write(name + ".m3u", lines);
    };
    const auto run = [&temp](std::vector<std::string> options) {
        options.insert(options.begin(), {"--headless", "--no-split", "--renumber", "none"});
        return ProgramRun::Of(options, temp / "config");
    };
    const std::string road = playlist("Road", 3);
    const std::string chill = playlist("Chill", 3);
    ASSERT_EQ(run({"--target", stick, road, chill}).exitStatus, 0);
    const std::string party = playlist("Party", 3);
    const std::map<std::string, std::string> before = Untouched(stick);
    const ProgramRun full = run({"--sync", stick, "--add-playlist", party});
    EXPECT_EQ(full.exitStatus, 1) << full.out << full.err;
    EXPECT_NE(full.out.find("The set does not fit on " + stick + "/: "), std::string::npos) << full.out;
    EXPECT_NE(full.out.find("more room is needed"), std::string::npos) << full.out;
    EXPECT_EQ(Untouched(stick), before);
    const ProgramRun thinned = run({"--sync", stick, "--add-playlist", party, "--remove-playlist", "Chill", "--yes"});
    EXPECT_EQ(thinned.exitStatus, 0) << thinned.out << thinned.err;
    EXPECT_TRUE(fs::exists(stick + "/Party/Party2.mp3"));
    EXPECT_FALSE(fs::exists(stick + "/Chill"));

    // Each member's folder counts: two are within a limit of two folders in all, not of one.
    fs::create_directories(temp / "config/Ostrowane");
    std::ofstream(temp / "config/Ostrowane/zobrel.conf")
        << "[General]\nplayer profiles=\"Two: folders in all=2\\nOne: folders in all=1\"\n";
    EXPECT_EQ(run({"--player", "Two", "--sync", stick, "--dry-run"}).exitStatus, 0);
    const ProgramRun limited = run({"--player", "One", "--sync", stick, "--dry-run"});
    EXPECT_EQ(limited.exitStatus, 1) << limited.out << limited.err;
    EXPECT_NE(limited.err.find("The player takes at most 1 folder, but the copies would need 2."), std::string::npos)
        << limited.err;
}

} // namespace
