#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "DiscImage.h"
#include "DiscSplit.h"
#include "ScratchFolder.h"
#include "platform/DirectoryClearer.h"

// What a disc job makes: the image beside where the folder would be ("Road.iso" for "Road/"), or
// split over discs of one size ("Road (1 of 3).iso", ...), each burned when asked.
struct DiscJobSettings
{
    std::string image;                          // the image's full path, "…/Road.iso"
    std::string volume;                         // the volume name, as the playlist is named
    int isoLevel = 2;                           // 1: 8.3 names, for old players
    std::optional<unsigned long long> capacity; // what a disc holds; none: one image
    bool verify = false;                        // each image read back and compared with its songs
    bool burn = false;                          // each image burned onto a disc
    std::string drive;                          // where; empty: the first drive found
};

// The disc's part of a job: a scratch folder beside the image for what must be made (converted
// and retagged songs, the playlist for players), which goes however the job ends; the split of the
// files over discs, each confirmed by the image library's own count; the images written through
// temporaries in the scratch folder, after the room for all of them was found; each burned, read
// back and compared. It reports to a listener and shows no messages.
class CDiscJob
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        // An image is being written, of so many bytes; written: how many are on the disk so far.
        virtual void WritingImage(const std::string& image, unsigned long long bytes) = 0;
        virtual void ImageProgress(unsigned long long written, unsigned long long bytes) = 0;
        virtual void ImageWritten(const std::string& image) = 0;
        // The image is read back from the disk and compared with its songs; then it was found whole.
        virtual void VerifyingImage(const std::string& image) = 0;
        virtual void ImageVerified(const std::string& image) = 0;
        // Whether the user put a blank disc for the image into the drive (every disc after the first).
        virtual bool NextDisc(const std::string& image, const std::string& drive) = 0;
        virtual void Burning(const std::string& image, const std::string& drive) = 0;
        virtual void BurnProgress(double share) = 0;
        // The disc was burned; compared: read back and found to hold the image.
        virtual void Burned(const std::string& image, bool compared) = 0;
    };

    // Why the disc job ended before every image stood (and was burned, when asked).
    struct Failure
    {
        enum class Kind {
            kNone,
            kTooLarge,
            kNoRoom,
            kNotWritten,
            kStopped,
            kDiffers, // reason: the first song whose data differs; bytes: how many do
            kNoDrive,
            kNotBurned,
            kStoppedBeforeBurning
        };
        Kind kind = Kind::kNone;
        std::string path;                 // the image, or the file too large for a disc
        std::string reason;               // what the library or the system said
        unsigned long long bytes = 0;     // what the images, or the file, take
        unsigned long long free = 0;      // what the disk, or a disc, holds
        std::vector<std::string> left {}; // what stands of a disc not written, seen after the failure
    };

    CDiscJob(DiscJobSettings settings, Listener& listener);
    ~CDiscJob();
    CDiscJob(const CDiscJob&) = delete;
    CDiscJob& operator=(const CDiscJob&) = delete;

    // The hidden folder beside the image where what must be made is made, with a separator at its
    // end; the job's folder.
    const std::string& Scratch() const { return m_scratch.Path(); }
    // The image's path, as for one disc, and what a disc holds where the playlist is split.
    const std::string& Image() const { return m_settings.image; }
    const std::optional<unsigned long long>& Capacity() const { return m_settings.capacity; }
    // The scratch folder is this job's from now on (it goes with the job): what a job killed on its
    // way left there goes; the report says what had to stay.
    platform::ClearReport TakeScratch();

    // Burning is asked for, and this machine has no drive to burn on: nothing should be written.
    bool NoDriveToBurn() const;

    // The discs as the running sum splits the files (the plan, before anything is made), and what
    // their images take in all.
    std::vector<DiscPart> Plan(const std::vector<DiscFile>& files) const;
    static unsigned long long Bytes(const std::vector<DiscPart>& discs);
    // The first file that alone takes more than a disc holds, by the running sum.
    std::optional<size_t> TooLarge(const std::vector<DiscFile>& files) const;

    // The discs of the files, each confirmed by the image library where its files are all there.
    // Empty when a file alone takes more than a disc or the library failed: failure says so.
    std::vector<DiscPart> Split(const std::vector<DiscFile>& files, Failure& failure) const;

    // The images of the files, split and confirmed, compared with the room beside them, then
    // written (and burned when asked); stop is asked now and then.
    Failure Make(const std::vector<DiscFile>& files);

    // The images written, in order.
    const std::vector<std::string>& Images() const { return m_images; }
    // The name of the nth of count images, and its volume name.
    std::string ImageName(size_t disc, size_t count) const;
    // The name of the nth of count files of a split, from the name path of the one file there
    // would be: "Road (2 of 3).iso" for "Road.iso".
    static std::string NameOf(const std::string& path, size_t disc, size_t count);
    std::string VolumeName(size_t disc, size_t count) const;

private:
    Failure RoomFor(const std::vector<DiscPart>& discs) const;
    std::unique_ptr<CDiscImage> Compose(
        const std::vector<DiscFile>& files, size_t first, size_t last, std::string& reason) const;
    Failure Write(const std::vector<DiscFile>& files, const std::vector<DiscPart>& discs);
    Failure Verify(CDiscImage& image, const std::string& path);
    Failure Burn();

    DiscJobSettings m_settings;
    Listener& m_listener;
    CDiscSplit m_split;
    CScratchFolder m_scratch;
    // The image last composed for the disc that begins at each file, with where it ends: the one
    // confirmed is the one written.
    mutable std::map<size_t, std::pair<size_t, std::unique_ptr<CDiscImage>>> m_composed;
    std::vector<std::string> m_images;
};
