#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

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

// What the copy job needs of the window that shows it: the status text operations, the two ends
// of a job, and a repaint before each copy. The program's window, the headless front end and the
// tests each implement it.
class CJobWindow
{
public:
    virtual ~CJobWindow() = default;

    virtual void ShowMessage(int n) = 0;                 // status := entry n
    virtual void AppendMessage(int n) = 0;               // status += entry n
    virtual void AppendText(const std::string& s) = 0;   // status += s
    virtual void MarkProgressBase() = 0;                 // progress base := status
    virtual void ShowProgress(const std::string& s) = 0; // status := progress base + s
    virtual void ShowProgressMessage(int n) = 0;         // status := progress base + entry n
    virtual void FailWithMessage(int n) = 0;             // status := entry n; input off; acknowledge shown
    virtual void FailWithText(const std::string& s) = 0; // the same with a composed text
    virtual void FinishJob() = 0;                        // input off; acknowledge shown

    // Brings the window up to date at once, so that the running number shows while a copy runs.
    virtual void Repaint() = 0;

    // One song that could not be copied, and why; the job goes on.
    virtual void NoteCopyFailure(const std::string& song, const std::string& reason) = 0;

    // The entries of the playlist that the mp3 filter left out; the status text says how many.
    virtual void NoteLeftOut(const std::vector<std::string>& songs) = 0;

    // How far the copying has come, often while it runs; a window may show it beside the status.
    virtual void NoteProgress(const CopyProgress& progress) = 0;

    // A path or name as this window writes it into a text it shows: as it is, or escaped where the
    // text goes to a terminal or a script.
    virtual std::string Shown(const std::string& name) const { return name; }
};
