#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "OrderedWork.h"
#include "media/Mp3Settings.h"

namespace media {
class SongConverter;
struct Retagging;
} // namespace media

// Converts the songs of a job that become MP3 copies, on every core and ahead of the copy loop,
// each into a temporary file in a hidden folder of the output folder. The job takes each result in
// its turn and names it, so that copies still appear in playlist order (on FAT, the order of the
// folder's entries). Workers stay at most a few songs ahead of the job, which bounds the room the
// temporaries take. Destroying the queue stops every conversion and removes what was not taken.
class CConversionQueue
{
public:
    // The hidden folder of the output folder in which conversions wait for their turn.
    static constexpr std::string_view kFolderName = ".zobrel-converting";

    struct Song
    {
        std::string path;
        timespec modified = {};  // the copy gets the song's modification time, as a copy does
        bool mp3 = false;        // MP3 audio: copied with new tags or a new level, never encoded again
        media::SongLevel level;  // what the copy gets of the song's loudness
        bool evenInTurn = false; // its level is decided from its own loudness, measured in its turn
        double seconds = 0;      // its duration, as the search found it
    };

    struct Result
    {
        int error = 0;         // 0, EINTR, ENOSPC, kConversionFailed or another error number
        std::string reason;    // what the converter said, when it failed
        std::string converted; // the finished MP3, when error is 0
        unsigned long long bytes = 0;
        bool lowered = false;    // set quieter than the reference, for its peaks
        bool unmeasured = false; // evened out in its turn, its loudness could not be measured
    };

    // targetDir ends with a separator. Starts converting at once.
    CConversionQueue(const media::SongConverter& converter, media::Mp3Settings settings, const std::string& targetDir,
        std::vector<Song> songs, unsigned workers);
    ~CConversionQueue();
    CConversionQueue(const CConversionQueue&) = delete;
    CConversionQueue& operator=(const CConversionQueue&) = delete;

    // The result of the next song, in the order given; waits for it. The converted file is the
    // caller's to move. A song whose MP3 found no room while later songs were converted ahead gets
    // their room: what was made ahead goes, the song is converted again in its turn, and the work
    // ahead starts anew after it (a later song never takes an earlier one's room).
    Result TakeNext();

    // Passes over the next song, which fails before its turn (its folder could not be made): what
    // was made of it goes, and the song after it comes next.
    void SkipNext();

private:
    Result Convert(const Song& song, size_t index, const std::function<bool()>& stop) const;
    void StartWorkFrom(size_t first);
    static bool FoundNoRoom(int error);
    // How close below the ceiling a converted copy's expected peak must come to be measured.
    static constexpr double kPeakCheckBelowCeilingDb = 3.0;
    // The longest song that is held whole while it is converted, to be measured and encoded from
    // one decoding (at 48 kHz in two channels of 32 bits, about 140 MB); longer ones are decoded
    // twice.
    static constexpr double kMostHeldSeconds = 360;
    int EvenOut(
        const Song& song, const std::function<bool()>& stop, media::Mp3Settings& settings, Result& result) const;
    int KeepUnderCeiling(
        const std::string& mp3, double expectedPeakDb, const std::function<bool()>& stop, Result& result) const;
    static int WriteRetagged(const std::string& song, const media::Retagging& retagging, const std::string& copy);
    std::string TemporaryFor(size_t index) const;

    const media::SongConverter& m_converter;
    const media::Mp3Settings m_settings;
    const std::string m_folder;
    const std::vector<Song> m_songs;
    int m_folderError = 0;
    const unsigned m_workers;
    size_t m_nextToTake = 0;
    size_t m_workStart = 0;                       // the song that the work's first item is
    std::unique_ptr<COrderedWork<Result>> m_work; // last: its workers end before the members they use go
};
