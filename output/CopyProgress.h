#pragma once

#include <algorithm>
#include <optional>

// How far the copying has come: songs copied, bytes copied into their files, and bytes that
// reached the disk (or its queue).
struct CopyProgress
{
    int songsDone = 0;
    int songsTotal = 0;
    unsigned long long bytesOnDisk = 0;
    unsigned long long bytesTotal = 0;
    unsigned long long bytesTaken = 0; // copied, the disk may still be writing them; never fewer than on disk

    // The share done, 0 to 1: of the bytes, or where there are none, of the songs. The bytes copied
    // count as much as the bytes on the disk: the share moves with the song under way, in step with
    // the running number, and is whole only once the disk has everything.
    double Share() const
    {
        if (bytesTotal > 0) {
            const auto part = [this](unsigned long long bytes) {
                return static_cast<double>(std::min(bytes, bytesTotal)) / static_cast<double>(bytesTotal);
            };
            return (part(std::max(bytesTaken, bytesOnDisk)) + part(bytesOnDisk)) / 2;
        }
        return songsTotal > 0 ? static_cast<double>(songsDone) / songsTotal : 1.0;
    }
    // Every song has had its turn, and the disk still writes what they left.
    bool Writing() const { return songsDone >= songsTotal && bytesOnDisk < bytesTotal; }
    // The seconds left at the pace of the seconds gone so far; nothing before there is a pace.
    std::optional<double> SecondsLeft(double secondsGone) const
    {
        if (secondsGone <= kLeastSecondsForAPace || bytesOnDisk == 0) {
            return std::nullopt;
        }
        return static_cast<double>(bytesTotal - std::min(bytesTotal, bytesOnDisk)) * secondsGone
            / static_cast<double>(bytesOnDisk);
    }
    static constexpr double kLeastSecondsForAPace = 0.2;
};
