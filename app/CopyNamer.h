#pragma once

#include <string>
#include <string_view>

class CJobSettings;

// Gives every present song of a job its running number, its new file title and the folder its
// copy goes to. Set up once before the copy loop, advanced after every copied song.
class CCopyNamer
{
public:
    // targetDir ends with a separator; presentCount is the number of songs found present.
    CCopyNamer(std::string targetDir, int presentCount, const CJobSettings& settings);

    // The folder for the next copy.
    const std::string& NextFolder() const { return m_targetDir; }

    // The running number of the next copy, zero-padded to the width of the present count.
    const std::string& NumberText();

    // The file title of the copy, made from the song's own title and the number text.
    std::string_view NewTitle(std::string_view title, const std::string& numberText);

    void Advance();

private:
    std::string m_targetDir;
    std::string m_fileNumberFormat;
    int m_runningNumber = 1;
    std::string m_numberText;
};
