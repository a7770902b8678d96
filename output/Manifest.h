#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CFolderSnapshot;

// What a job made in its output folder, kept there in one hidden file: the next job erases without
// asking only what it lists, and an update keeps the copies whose songs are unchanged. While a job
// changes the folder, the file already lists everything the job may leave behind if it is killed
// (copies being moved carry the places they may still stand at), so that the next job finds every
// copy and knows every entry as its own.
//
// The file is text, one record a line, fields separated by tabs; a tab, a line break or a
// backslash inside a field is written \t, \n, \r or \\. The first line is "zobrel-manifest<TAB>1".
//   folder<TAB>NAME
//   copy<TAB>NAME<TAB>ACTION<TAB>METHOD<TAB>COPY SIZE<TAB>COPY TIME<TAB>SONG<TAB>SONG SIZE<TAB>SONG TIME[<TAB>PLACE]...
//   playlist<TAB>NAME
// Names are relative to the output folder, with "/" between a subfolder and a file (and a folder's
// staging folder, where a copy waits while a job runs), never "." or ".."; times are
// seconds.nanoseconds of the modification time. Records of other kinds are skipped, so later
// versions can add some.
class CManifest
{
public:
    static constexpr const char* kFileName = ".zobrel-manifest";
    // A manifest is read only up to this size: beyond it, it is no manifest this program wrote.
    static constexpr size_t kLargestFile = 64 * 1024 * 1024;
    // Every temporary entry that a job makes (copies in the making, staging folders) starts so.
    static constexpr std::string_view kTemporaryPrefix = ".zobrel-";
    // The folders in which an update's copies wait for their turn start so, one in each folder.
    static constexpr std::string_view kStagingPrefix = ".zobrel-update-";

    struct Copy
    {
        std::string name;
        std::string action = "copied"; // copied, converted; planned or removing while a job runs
        std::string method = "copy";   // how the copy was made from its song: byte for byte
        unsigned long long copySize = 0;
        timespec copyModified = {}; // that of its song; 0: not known, the copy is not trusted
        std::string song;           // the song's full path
        unsigned long long songSize = 0;
        timespec songModified = {};
        std::vector<std::string> formerPlaces; // where the copy may still stand while a job moves it
    };

    std::vector<Copy> copies; // in playlist order
    std::vector<std::string> folders;
    std::vector<std::string> playlists; // the playlist written for players, or while a job runs, also its earlier one

    std::string Text() const;

    // A manifest's text, built record by record, for the job's manifests, which it writes without
    // holding their records twice.
    class TextBuilder
    {
    public:
        explicit TextBuilder(size_t expectedCopies = 0);
        void Folder(const std::string& name);
        void AddCopy(const Copy& copy);
        void Playlist(const std::string& name);
        const std::string& Text() const { return m_text; }

    private:
        std::string m_text;
    };
    // Nothing when the text is no manifest of a version this program reads.
    static std::optional<CManifest> Parse(std::string_view text);

    // The manifest in an output folder (which ends with a separator); nothing when there is none
    // that can be read. text, when given, receives the file as it stands.
    static std::optional<CManifest> ReadFrom(const std::string& targetDir, std::string* text = nullptr);
    // Writes it atomically; 0 or the error number.
    int WriteTo(const std::string& targetDir) const;
    static int WriteText(const std::string& targetDir, const std::string& text);

    // Every name the manifest knows as its own, relative to the output folder: its copies at every
    // place, its folders, its playlist and the manifest itself.
    std::unordered_set<std::string> OwnNames() const;

    // What stands in an output folder that no job made: not listed and no temporary. The first few
    // of those entries (a foreign folder named, not what it holds) and how many files and folders
    // that is in all.
    struct Foreign
    {
        std::vector<std::string> firstNames;
        size_t files = 0;
        size_t folders = 0;
        bool Any() const { return files + folders > 0; }
    };
    Foreign ForeignEntries(const CFolderSnapshot& folder, size_t namesWanted = 3) const;

    // Where the copy stands, relative to the output folder: the first of its name and former places
    // that holds a regular file of its size and modification time (to the two seconds of FAT);
    // nothing when none does, or when the copy's time is not known.
    static std::optional<std::string> PlaceOf(const Copy& copy, const CFolderSnapshot& folder);

    // Every place of the copy at which a file stands that is the copy as its record says: of its
    // size and, where the record knows it, its modification time. Whatever else stands at such a
    // name is somebody else's.
    static std::vector<std::string> PlacesOf(const Copy& copy, const CFolderSnapshot& folder);

    // True when a file of that size and modification time is the copy as its record says.
    static bool IsTheCopy(const Copy& copy, unsigned long long size, const timespec& modified);
};
