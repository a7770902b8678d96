#include "ConversionQueue.h"

#include <algorithm>
#include <cerrno>
#include <cmath>

#include "LoudnessPlan.h"
#include "media/Mp3GainSteps.h"
#include "media/SongConverter.h"
#include "platform/DirectoryClearer.h"
#include "platform/FileSystem.h"
#include "platform/Interruption.h"

CConversionQueue::CConversionQueue(const media::SongConverter& converter, media::Mp3Settings settings,
    const std::string& targetDir, std::vector<Song> songs, unsigned workers)
    : m_converter(converter)
    , m_settings(settings)
    , m_folder(targetDir + std::string(kFolderName) + '/')
    , m_songs(std::move(songs))
    , m_workers(workers)
{
    // What a job that was killed or lost its device left here is no conversion of this one: it
    // would stand in the way of the new ones.
    if (platform::Exists(m_folder)) {
        platform::DirectoryClearer::Clear(m_folder);
    }
    m_folderError = platform::MakeFolderIfMissing(m_folder);
    if (m_folderError != 0) {
        return;
    }
    StartWorkFrom(0);
}

// Workers stay at most two songs each ahead of the job.
void CConversionQueue::StartWorkFrom(size_t first)
{
    m_workStart = first;
    m_work = std::make_unique<COrderedWork<Result>>(
        m_songs.size() - first, 2 * std::max(1U, m_workers), m_workers,
        [this](size_t item, const std::function<bool()>& stop) {
            const size_t index = m_workStart + item;
            return Convert(m_songs[index], index, [&stop] { return stop() || platform::Interruption::Requested(); });
        },
        [](Result& result) {
            if (!result.converted.empty()) {
                platform::RemoveFile(result.converted);
            }
        });
}

// A write that found no room, as disks and the FAT drivers that answer EPERM or EIO say it.
bool CConversionQueue::FoundNoRoom(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EPERM || error == EIO;
}

CConversionQueue::~CConversionQueue()
{
    m_work.reset(); // stops and joins the workers, and removes what was not taken
    platform::RemoveDirectory(m_folder);
}

CConversionQueue::Result CConversionQueue::TakeNext()
{
    if (m_folderError != 0) {
        return {m_folderError, {}, {}, 0};
    }
    const size_t index = m_nextToTake++;
    Result result = m_work->Take(index - m_workStart);
    if (!FoundNoRoom(result.error) || index + 1 >= m_songs.size()) {
        return result;
    }
    m_work.reset(); // stops the work ahead, and removes what it made
    result = Convert(m_songs[index], index, [] { return platform::Interruption::Requested(); });
    StartWorkFrom(index + 1);
    return result;
}

void CConversionQueue::SkipNext()
{
    if (const Result skipped = TakeNext(); !skipped.converted.empty()) {
        platform::RemoveFile(skipped.converted);
    }
}

CConversionQueue::Result CConversionQueue::Convert(
    const Song& song, size_t index, const std::function<bool()>& stop) const
{
    Result result;
    const std::string temporary = TemporaryFor(index);
    media::Mp3Settings settings = m_settings;
    settings.level = song.level;
    // A song evened out in its turn that is converted is measured as it is converted, where it is
    // not too long to be held whole.
    const bool decidesInConversion = song.evenInTurn && !song.mp3 && song.seconds <= kMostHeldSeconds;
    if (song.evenInTurn && !decidesInConversion) {
        if (const int error = EvenOut(song, stop, settings, result); error != 0) {
            result.error = error;
            return result;
        }
    }
    result.error = media::SongConverter::kNotAnMp3;
    // An MP3 whose tags the player wants rewritten, or that gets a new level: new tags around its
    // audio frames, which the kernel copies as it copies other songs (changed only in their gain).
    if (song.mp3) {
        media::Retagging retagging;
        result.error = m_converter.Retag(song.path, settings, retagging, result.reason);
        if (result.error == 0) {
            result.error = WriteRetagged(song.path, retagging, temporary);
        }
    }
    if (result.error == media::SongConverter::kNotAnMp3) {
        // A song evened out as it is converted reports its level as decided.
        media::SongLevel decided = settings.level;
        if (decidesInConversion) {
            settings.level.decide = [&](const media::Loudness& measured, media::SongLevel& level) {
                const SongLoudness even = LoudnessPlan::Even(measured, false);
                result.unmeasured = !even.measured;
                result.lowered = even.lowered;
                level.gainDb = even.level.gainDb;
                level.peakDb = even.level.peakDb;
                decided = level;
                return LoudnessPlan::NearTheCeiling(even, measured);
            };
        }
        result.error = m_converter.Convert(song.path, temporary, settings, stop, result.reason);
        if (result.error == 0 && decided.gainDb != 0) {
            result.error = KeepUnderCeiling(temporary, decided.peakDb, stop, result);
        }
    }
    if (result.error != 0) {
        return result;
    }
    const std::optional<platform::SourceFile> made = platform::RegularFile(temporary);
    result.error = made ? platform::SetModified(temporary, song.modified) : ENOENT;
    if (result.error != 0) {
        platform::RemoveFile(temporary);
        return result;
    }
    result.converted = temporary;
    result.bytes = made->size;
    return result;
}

// The encoder may give a sharp peak more than the song had (a click, a clipped master): a copy
// whose level was changed and whose peak came near the ceiling is measured, and where it passed it,
// stepped down in its frames' global gain until it lies below.
int CConversionQueue::KeepUnderCeiling(
    const std::string& mp3, double expectedPeakDb, const std::function<bool()>& stop, Result& result) const
{
    if (expectedPeakDb <= media::Loudness::kCeilingDbtp - kPeakCheckBelowCeilingDb) {
        return 0;
    }
    media::Loudness loudness;
    if (const int error = m_converter.Measure(mp3, true, stop, loudness, result.reason); error != 0) {
        platform::RemoveFile(mp3);
        return error;
    }
    const double over = loudness.PeakDb() - media::Loudness::kCeilingDbtp;
    if (over <= 0) {
        return 0;
    }
    media::Mp3Settings stepped = m_settings;
    stepped.retagMp3 = false;
    stepped.level = {};
    stepped.level.gainSteps = -static_cast<int>(std::ceil(over / media::Mp3GainSteps::kStepDb));
    media::Retagging retagging;
    const std::string steppedMp3 = mp3 + ".stepped";
    int error = m_converter.Retag(mp3, stepped, retagging, result.reason);
    error = error != 0 ? error : WriteRetagged(mp3, retagging, steppedMp3);
    error = error != 0 ? error : platform::RenameEntry(steppedMp3, mp3);
    if (error != 0) {
        platform::RemoveFile(steppedMp3);
        platform::RemoveFile(mp3);
        return error;
    }
    result.lowered = true;
    return 0;
}

// A song evened out in its turn that is not measured as it is converted (an MP3, or a song too long
// to hold whole) is measured first, its true peak too where its copy comes near the ceiling, and
// its level set from that.
int CConversionQueue::EvenOut(
    const Song& song, const std::function<bool()>& stop, media::Mp3Settings& settings, Result& result) const
{
    media::Loudness loudness;
    std::string reason;
    // A song that cannot be decoded keeps its level; its copy fails in its turn, or is made as it is.
    int error = m_converter.Measure(song.path, false, stop, loudness, reason);
    SongLoudness even = LoudnessPlan::Even(error == 0 ? loudness : media::Loudness(), song.mp3);
    if (error == 0 && LoudnessPlan::NearTheCeiling(even, loudness)) {
        error = m_converter.Measure(song.path, true, stop, loudness, reason);
        even = LoudnessPlan::Even(error == 0 ? loudness : media::Loudness(), song.mp3);
    }
    if (error == EINTR) {
        return EINTR;
    }
    result.unmeasured = !even.measured;
    result.lowered = even.lowered;
    settings.level.gainDb = even.level.gainDb;
    settings.level.gainSteps = even.level.gainSteps;
    settings.level.peakDb = even.level.peakDb;
    return 0;
}

int CConversionQueue::WriteRetagged(const std::string& song, const media::Retagging& retagging, const std::string& copy)
{
    if (retagging.gainSteps == 0) {
        return platform::WriteFileFromParts(
            copy, retagging.head, song, retagging.audioStart, retagging.audioLength, retagging.tail);
    }
    media::Mp3GainSteps steps(retagging.gainSteps);
    return platform::WriteFileFromParts(copy, retagging.head, song, retagging.audioStart, retagging.audioLength,
        retagging.tail, [&steps](char* data, size_t size, bool more) { return steps.Change(data, size, more); });
}

std::string CConversionQueue::TemporaryFor(size_t index) const
{
    return m_folder + std::to_string(index) + ".mp3";
}
