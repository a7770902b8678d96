#pragma once

#include <string>
#include <vector>

#include "PluralForms.h"
#include "TextFormat.h"

// The numbered texts the user reads, kept in res/messages.txt and built into the program.
namespace MessageCatalogue {

// Entry numbers that the copy job and the front ends refer to by name.
enum Entry : int {
    kInstructions = 1,
    kPlaylistTarget = 2,
    kRenumbered = 3,
    kNegation = 5,
    kNumberPrefix = 6,
    kNewNumberPrefix = 7,
    kSubdirsIn = 8,
    kUnknownExtension = 9,
    kOnePlaylistOnly = 10,
    kParsing = 11,
    kDone = 12,
    kCopying = 13,
    kFoundSongs = 14,
    kNoSongs = 15,
    kCheckingPresence = 16,
    kMissingCount = 17,
    kStoppedMissing = 18,
    kCreatingDirectories = 19,
    kEraseQuestion = 20,
    kStoppedTargetExists = 21,
    kFinished = 22,
    kAbout = 23,
    kCopiesFailed = 24,
    kTargetNotCreated = 25,
    kTargetNotErased = 26,
    kDiskFull = 27,
    kTargetHoldsSongs = 28,
    kTargetTooWide = 29,
    kPlaylistUnreadable = 30,
    kInterrupted = 31,
    kNotFlushed = 32,
    kNoRoom = 33,
    kTargetBusy = 34,
    kSettingsNotSaved = 35,
    kVerifying = 36,
    kCopiesDiffer = 37,
    kManifestNotWritten = 38,
    kUpdated = 39,
    kPlaylistNotWritten = 40,
    kLeftOut = 41,
    kLeftOutNoAudio = 42,
    kCannotConvert = 43,
    kConverted = 44,
    kStreamManifest = 45,
    kCopiedTo = 46,
    kConvertedAndUpdated = 47,
    kNoSongThere = 48,
    kDeviceFailed = 49,
    kKeptMissing = 50,
    kNameRefused = 51,
    kRemovedFirst = 52,
    kForeignEntries = 53,
    kGoneFromTheDevice = 54,
    kTooManySongs = 55,
    kPlayerUnknown = 56,
    kPlayerFiles = 57,
    kPlayerFolders = 58,
    kPlayerDepth = 59,
    kPlayerInstructions = 60,
    kImageNotWritten = 61,
    kImageNoRoom = 62,
    kSongLargerThanDisc = 63,
    kDiscSizeUnknown = 64,
    kBurning = 65,
    kNotBurned = 66,
    kNextDisc = 67,
    kNoDrive = 68,
    kStoppedBeforeBurning = 69,
    kNoDriveToBurn = 70,
    kConvertInstructions = 71,
    kVbrBitrate = 72,
    kConstantBitrate = 73,
    kUpdateInstructions = 74,
    kPlaylistInstructions = 75,
    kVerifyInstructions = 76,
    kImageInstructions = 77,
    kSplitImageInstructions = 78,
    kBurnInstructions = 79,
    kAskBeforeErasing = 80,
    kMissingLeftOutInstructions = 81,
    kSettingsUnreadable = 82,
    kWritingImage = 83,
    kBurnedAndCompared = 84,
    kImageStopped = 85,
    kMeasuring = 86,
    kMeasuringStopped = 87,
    kNotMeasured = 88,
    kLoweredGain = 89,
    kLoudnessTagsInstructions = 90,
    kLoudnessEvenInstructions = 91,
    kDecodingForCd = 92,
    kSongLongerThanCd = 93,
    kCdMinutesUnknown = 94,
    kMp3OnlyInstructions = 96,
    kMissingSong = 97,
    kRoomUnknown = 98,
    kImagePartLeft = 99,
    kAudioCdHead = 100,
    kTwoSecondGap = 101,
    kNoGap = 102,
    kCdMinutes = 103,
    kFurtherOptions = 104,
    kTracksWritten = 105,
    kSetMember = 106,
    kSetMemberJoins = 107,
    kSetMemberLeaves = 108,
    kSetMemberNotSynced = 109,
    kSetMemberFolderStays = 110,
    kSetInAll = 111,
    kSetNoRoom = 112,
    kSetRemoveQuestion = 113,
    kSetNotRecorded = 114,
    kSetUnreadable = 115,
    kSetFolderNotRemoved = 116,
    kSetSongsNotThere = 117,
    kSetNoSuchMember = 118,
    kSetStopped = 119,
    kSetPlaylistNotRead = 120,
    kNoSet = 121,
    kSetMemberSynced = 122,
    kSetMemberStopped = 123,
    kSetSyncedOn = 125,
    kSetPlanning = 126,
    kSetNeedsAFolder = 127,
    kSetInstructions = 128,
    kAudioCdNeedsAWriter = 129,
    kBurnImageQuestion = 130,
    kBurnAudioCdQuestion = 131,
    kBurningMadeDisc = 132,
};

// The text of entry n; the empty string when there is no such entry.
const std::string& Load(int n);

namespace detail {
inline void AddCount(std::vector<int>& counts, int value)
{
    counts.push_back(value);
}
template <typename T>
void AddCount(std::vector<int>& /*counts*/, const T& /*value*/)
{ }
} // namespace detail

// Entry n filled in with args (ints for its %d, strings for its %s), each count in the form its
// number asks for: "1 song was copied", "2 songs were copied".
template <typename... Args>
std::string Format(int n, const Args&... args)
{
    std::vector<int> counts;
    (detail::AddCount(counts, args), ...);
    return TextFormat::Format(PluralForms::Choose(Load(n), counts), args...);
}

} // namespace MessageCatalogue
