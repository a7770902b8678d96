#pragma once

#include <string>
#include <vector>

#include "output/CopyProgress.h"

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
    // The songs of the playlist that were not found and that the job goes on without, unasked;
    // the status text says how many.
    virtual void NoteMissing(const std::vector<std::string>& songs) = 0;

    // How far the copying has come, often while it runs; a window may show it beside the status.
    virtual void NoteProgress(const CopyProgress& progress) = 0;

    // A path or name as this window writes it into a text it shows: as it is, or escaped where the
    // text goes to a terminal or a script.
    virtual std::string Shown(const std::string& name) const { return name; }
};
