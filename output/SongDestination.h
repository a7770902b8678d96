#pragma once

#include <string>

namespace platform {
class FileCopier;
}

// Where the executor puts each planned song that is taken as it is: a copy in the output folder,
// or (for a disc image) the song's own file, which the image reads when it is written. Songs that
// are converted or retagged are always made in the job's folder, which for an image is a scratch
// folder beside it.
class CSongDestination
{
public:
    virtual ~CSongDestination() = default;

    // The song (a full path) as it is, under the copy's full path destination in the job's folder;
    // index: the song's place in the plan. 0, or the error number and, where the system's text for
    // it does not say all, the reason.
    virtual int TakeAsItIs(size_t index, const std::string& song, const std::string& destination,
        platform::FileCopier& copier, std::string& reason)
        = 0;

    // Whether what is taken stands in the folder as copies of its own: written, flushed, recorded
    // in a manifest and read back. An image's songs stand in the image once it is written.
    virtual bool MakesCopies() const = 0;
};
