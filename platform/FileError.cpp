/*
 * Builds the exception for a failed file operation and turns an error number into its text. Both
 * constructors end in the one that takes a reason, so what() reads as path, colon, reason.
 */
#include "FileError.h"

#include <system_error>

namespace platform {

FileError::FileError(std::string path, int errorNumber)
    : FileError(std::move(path), ErrorText(errorNumber))
{
    // Set here because a delegating constructor can initialise no members; the other constructor
    // leaves it 0.
    m_errorNumber = errorNumber;
}

FileError::FileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason)
    , m_path(std::move(path))
    , m_reason(std::move(reason))
{ }

std::string ErrorText(int errorNumber)
{
    // The project's own negative numbers come first, since the system has no text for them.
    if (errorNumber == kNotARegularFile) {
        return "Not a regular file";
    }
    if (errorNumber == kChangedWhileCopied) {
        return "The file changed while it was copied";
    }
    if (errorNumber == kCopyDiffers) {
        return "Its copy on the disk differs from it";
    }
    if (errorNumber == kConversionFailed) {
        return "It could not be converted to MP3";
    }
    if (errorNumber == kNotDecoded) {
        return "It could not be decoded";
    }
    if (errorNumber == kLongerThanDisc) {
        return "It lasts longer than a disc holds";
    }
    return std::generic_category().message(errorNumber);
}

} // namespace platform
