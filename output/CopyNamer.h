#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "OutputSettings.h"
#include "platform/NamePolicy.h"

// Gives every present song of a job its running number, its new file title and the folder its
// copy goes to. The running number counts on across subfolders; with splitting on, the songs fill
// the numbered subfolders in playlist order, the first ones taking one song more when the count
// does not divide evenly. Names are made acceptable to the output's file system, and no copy takes
// a name that an earlier copy of the job took in the same folder: the later one gets " (2)",
// " (3)", ... before its extension. Set up once before the copy loop, advanced after every copy.
class CCopyNamer
{
public:
    // targetDir ends with a separator; presentCount is the number of songs found present; policy
    // is that of the output's file system.
    CCopyNamer(std::string targetDir, int presentCount, const OutputSettings& settings,
        platform::NamePolicy policy = platform::NamePolicy());

    // The folder for the next copy. isNew is set when it is a subfolder that has not been made yet
    // and must be created before the copy.
    const std::string& NextFolder(bool& isNew);

    // The folder of the copy named last.
    const std::string& CurrentFolder() const { return m_currentFolder; }

    // The running number of the next copy, zero-padded to the width of the present count.
    const std::string& NumberText();

    // The file title of the copy, made from the song's own title and the number text by the
    // renumber method.
    std::string_view NewTitle(std::string_view title, const std::string& numberText);

    // Names the next copy of a song: its destination (the folder, the new title, the song's
    // extension or the one given, made acceptable and unique) and, as the result, its number text.
    // newFolder as for NextFolder.
    const std::string& NameNext(
        std::string_view song, std::string& destination, bool& newFolder, std::string_view extension = {});

    void Advance();

    // The index of the first digit of the first run of ASCII digits in title, or -1 when there is
    // none; length receives the length of that run, or -1.
    static int FindNumber(std::string_view title, int& length);

private:
    static size_t LeadingNumberLength(std::string_view title, size_t digits);

    std::string m_targetDir;
    platform::NamePolicy m_policy;
    std::unordered_set<std::string>
        m_taken; // the names given in the current folder, as its file system tells them apart
    std::unordered_map<std::string, int> m_nextCopy; // per name in the current folder, the next " (n)" to try
    bool m_split;
    int m_subdirCount;
    int m_renumberMethod;
    int m_quota;
    int m_remainder;

    int m_runningNumber = 1;
    int m_folderNumber = 1;
    int m_countInFolder = 1;
    int m_lastCreatedFolder = 0;
    std::string m_currentFolder;

    int m_folderNumberWidth = 1;
    int m_fileNumberWidth;
    std::string m_numberText;
    std::string m_title;
    size_t m_numberStart = std::string_view::npos; // where the number stands in the title made last
};
