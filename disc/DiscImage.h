#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

// An ISO 9660 image with Joliet and Rock Ridge, made with libisofs from files on the disk: each
// file added takes its place in the image's data in the order it was added (its sort weight), so
// that players that play in the order of the data on the disc play them in playlist order; the
// directory records stand in name order, which the format demands (the running numbers of the
// copies' names make that the playlist's order too).
class CDiscImage
{
public:
    // volume: the volume name (upper case, at most 32 characters is what players show); isoLevel:
    // 1 for 8.3 names, 2 for names of up to 31 characters; Joliet keeps up to 64.
    CDiscImage(const std::string& volume, int isoLevel);
    ~CDiscImage();
    CDiscImage(const CDiscImage&) = delete;
    CDiscImage& operator=(const CDiscImage&) = delete;

    // The volume name, as the constructor takes it; it does not change the image's size.
    void SetVolume(const std::string& volume);

    // Adds the file at source under name ("Folder/01 Song.mp3"), its folders as needed, its data
    // at place position in the data on the disc (0 first). The image library keeps a folder's
    // entries in name order, looking from the first for each new one: added from the last name to
    // the first, each one's place is found at once. 0, or a negative libisofs error with its text
    // in reason.
    int Add(const std::string& name, const std::string& source, size_t position, std::string& reason);

    // The exact size of the image as it will be written, in bytes; 0 when it cannot be known (the
    // reason says why).
    unsigned long long Size(std::string& reason);

    // Writes the image to path through temporary (on the same file system), renamed into place once
    // it is whole and on the disk; written tells the bytes written so far now and then, and stop,
    // asked as often, ends the writing (ECANCELED) with nothing left. 0, or an error number
    // (ENOSPC, ...) or a negative libisofs error, with reason.
    int Write(const std::string& path, const std::string& temporary,
        const std::function<void(unsigned long long)>& written, const std::function<bool()>& stop, std::string& reason);

    // Reads the image written at path back from the disk and compares each file's data with the
    // file it came from: the files whose data differs (or cannot be read back), in the order of
    // their data. error: why the image itself could not be read (EINTR when Stop was asked for).
    std::vector<std::string> Differing(const std::string& path, int& error);

private:
    // The image was laid out otherwise than the head-and-copy writing expects.
    static constexpr int kLaidOutOtherwise = -0x7fff;

    // failedFile: the file whose data could not be copied, where one could not.
    int WriteHeadAndCopy(int fd, const std::function<void(unsigned long long)>& written,
        const std::function<bool()>& stop, std::string& failedFile);
    int WriteThroughLibrary(
        int fd, const std::function<void(unsigned long long)>& written, const std::function<bool()>& stop);

    struct Image;
    struct DataFile;
    std::vector<DataFile> DataFiles(unsigned long long& bytes) const;
    std::unique_ptr<Image> m_image;
};
