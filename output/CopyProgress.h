#pragma once

#include <algorithm>
#include <optional>

// How far the copying has come: songs copied, and bytes that reached the disk (or its queue).
struct CopyProgress
{
    int songsDone = 0;
    int songsTotal = 0;
    unsigned long long bytesOnDisk = 0;
    unsigned long long bytesTotal = 0;

    // The share done, 0 to 1: of the bytes, or where there are none, of the songs.
    double Share() const
    {
        if (bytesTotal > 0) {
            return static_cast<double>(std::min(bytesOnDisk, bytesTotal)) / static_cast<double>(bytesTotal);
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
