#pragma once

#include <stdexcept>
#include <string>

namespace platform {

// A file that could not be opened, read or written, with its path and the system's reason.
class FileError : public std::runtime_error
{
public:
    FileError(std::string path, int errorNumber);
    FileError(std::string path, std::string reason);

    const std::string& Path() const { return m_path; }
    const std::string& Reason() const { return m_reason; }
    int ErrorNumber() const { return m_errorNumber; } // 0 when the reason is not a system error

private:
    std::string m_path;
    std::string m_reason;
    int m_errorNumber = 0;
};

// Why a copy failed where the system saw no error.
// Negative, so that they never meet a system error number.
inline constexpr int kNotARegularFile = -1;
inline constexpr int kChangedWhileCopied = -2;
// A copy read back from the disk that does not hold its song's bytes.
inline constexpr int kCopyDiffers = -3;
// A song that could not be decoded, or its MP3 not encoded; the converter tells the reason.
inline constexpr int kConversionFailed = -4;
// A song that could not be decoded for an Audio CD; the decoder tells the reason.
inline constexpr int kNotDecoded = -6;
// A song that lasts longer than a disc holds.
inline constexpr int kLongerThanDisc = -7;

// The system's text for an error number, e.g. "No space left on device", and for those above.
std::string ErrorText(int errorNumber);

} // namespace platform
