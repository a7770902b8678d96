#include "DiscImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Without libburn here, libisofs gives its own copy of the burn_source interface.
#define LIBISOFS_WITHOUT_LIBBURN
#include <libisofs/libisofs.h>

#include "ImageLayout.h"
#include "platform/CopyVerifier.h"
#include "platform/Interruption.h"

namespace {

constexpr int kSector = 2048;
// A file of the image could not be read (the library's own error number).
constexpr int kReadError = static_cast<int>(ISO_FILE_READ_ERROR);

// libisofs is set up once for the program; it stays until the program ends.
bool Initialised(std::string& reason)
{
    static const int result = iso_init();
    if (result < 0) {
        reason = std::string("libisofs: ") + iso_error_to_msg(result);
        return false;
    }
    return true;
}

std::string Message(int error)
{
    return std::string("libisofs: ") + iso_error_to_msg(error);
}

// Write options of every image: its ISO level, Rock Ridge (the names as they are for Linux) and
// Joliet (for Windows, up to 64 characters), files sorted by their weights.
IsoWriteOpts* OptionsFor(int isoLevel, bool willCancel)
{
    IsoWriteOpts* options = nullptr;
    if (iso_write_opts_new(&options, 0) < 0) {
        return nullptr;
    }
    iso_write_opts_set_iso_level(options, isoLevel);
    iso_write_opts_set_rockridge(options, 1);
    iso_write_opts_set_joliet(options, 1);
    iso_write_opts_set_sort_files(options, 1);
    iso_write_opts_set_always_gmt(options, 1);
    iso_write_opts_set_will_cancel(options, willCancel ? 1 : 0);
    return options;
}

// A source of the image's bytes, freed with its data.
struct SourceDeleter
{
    void operator()(burn_source* source) const
    {
        if (source != nullptr) {
            if (source->free_data != nullptr) {
                source->free_data(source);
            }
            std::free(source);
        }
    }
};
using Source = std::unique_ptr<burn_source, SourceDeleter>;

// libisofs hands the image out in pieces of whole sectors, large ones keeping the writes few; a
// piece that reaches past the image's end comes back empty, so the last is as long as what is left.
constexpr int kChunk = 512 * kSector;
constexpr unsigned long long kWriteBackStep = 8 << 20;

int Read(burn_source& source, unsigned char* buffer, int size)
{
    return source.read != nullptr ? source.read(&source, buffer, size) : source.read_xt(&source, buffer, size);
}

void Cancel(burn_source& source)
{
    if (source.version >= 1 && source.cancel != nullptr) {
        source.cancel(&source);
    }
}

int WriteAll(int fd, const unsigned char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

// The image's bytes from source into fd, to its end: 0, an error number, ECANCELED when stopped,
// or a negative number when libisofs could not read a file.
int Copy(burn_source& source, int fd, const std::function<void(unsigned long long)>& written,
    const std::function<bool()>& stop)
{
    std::vector<unsigned char> chunk(kChunk);
    const auto size = static_cast<unsigned long long>(source.get_size(&source));
    for (unsigned long long done = 0; done < size;) {
        if (stop && stop()) {
            Cancel(source);
            return ECANCELED;
        }
        const int got = Read(source, chunk.data(), static_cast<int>(std::min<unsigned long long>(kChunk, size - done)));
        if (got <= 0) {
            Cancel(source);
            return kReadError;
        }
        if (const int error = WriteAll(fd, chunk.data(), static_cast<size_t>(got)); error != 0) {
            Cancel(source);
            return error;
        }
        done += static_cast<unsigned long long>(got);
        if (written) {
            written(done);
        }
    }
    return 0;
}

// Errors by which the kernel declines to copy between two files (another file system, one that
// does not copy in place): the bytes are then read and written.
bool KernelCopyDeclined(int error)
{
    return error == EXDEV || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS;
}

// Reads and writes the rest of the file, from from on, to fd at to.
int ReadAndWrite(int in, off_t from, unsigned long long size, int fd, off_t to)
{
    std::vector<unsigned char> buffer(kChunk);
    while (static_cast<unsigned long long>(from) < size) {
        const ssize_t n = ::pread(in, buffer.data(),
            std::min<unsigned long long>(buffer.size(), size - static_cast<unsigned long long>(from)), from);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n == 0 ? kReadError : errno;
        }
        for (ssize_t put = 0; put < n;) {
            const ssize_t m = ::pwrite(fd, buffer.data() + put, static_cast<size_t>(n - put), to + put);
            if (m < 0 && errno != EINTR) {
                return errno;
            }
            put += std::max<ssize_t>(m, 0);
        }
        from += n;
        to += n;
    }
    return 0;
}

// The file's data, exactly size bytes of it, into fd at offset, copied by the kernel where it
// can. 0, an error number, or kReadError when the file is no longer as large.
int CopyFileInto(const std::string& path, unsigned long long size, int fd, unsigned long long offset)
{
    const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return kReadError;
    }
    off_t from = 0;
    auto to = static_cast<off_t>(offset);
    int status = 0;
    while (static_cast<unsigned long long>(from) < size) {
        const ssize_t n = ::copy_file_range(in, &from, fd, &to, size - static_cast<unsigned long long>(from), 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && KernelCopyDeclined(errno)) {
            status = ReadAndWrite(in, from, size, fd, to);
            break;
        }
        if (n <= 0) {
            status = n == 0 ? kReadError : errno;
            break;
        }
    }
    ::close(in);
    // The rest of the file's last sector is written too: some file systems (FAT's through FUSE)
    // take no write past a file's end.
    static const std::vector<unsigned char> zeros(kSector, 0);
    const size_t padding = (kSector - size % kSector) % kSector;
    if (status == 0 && padding > 0 && ::pwrite(fd, zeros.data(), padding, static_cast<off_t>(offset + size)) < 0) {
        status = errno;
    }
    return status;
}

} // namespace

struct CDiscImage::Image
{
    // A file added, as it was when added, at its place in the data: its data is copied into the
    // image by the kernel. A place with no path: nothing was added there, or it could not be read.
    struct File
    {
        std::string path;
        unsigned long long size = 0;
        dev_t device = 0;
        ino_t inode = 0;
    };

    IsoImage* image = nullptr;
    int isoLevel = 2;
    std::vector<File> files;
    ~Image()
    {
        if (image != nullptr) {
            iso_image_unref(image);
        }
    }

    Source Start(bool willCancel, int& error)
    {
        IsoWriteOpts* options = OptionsFor(isoLevel, willCancel);
        if (options == nullptr) {
            error = ISO_OUT_OF_MEM;
            return nullptr;
        }
        burn_source* source = nullptr;
        error = iso_image_create_burn_source(image, options, &source);
        iso_write_opts_free(options);
        return Source(error < 0 ? nullptr : source);
    }
};

CDiscImage::CDiscImage(const std::string& volume, int isoLevel)
    : m_image(std::make_unique<Image>())
{
    std::string reason;
    m_image->isoLevel = isoLevel;
    if (Initialised(reason) && iso_image_new(volume.c_str(), &m_image->image) >= 0) {
        // The image keeps no ACL or extended attribute of its files: none are asked for on the disc.
        iso_image_set_ignore_aclea(m_image->image, 3);
    }
}

CDiscImage::~CDiscImage() = default;

void CDiscImage::SetVolume(const std::string& volume)
{
    if (m_image->image != nullptr) {
        iso_image_set_volume_id(m_image->image, volume.c_str());
    }
}

int CDiscImage::Add(const std::string& name, const std::string& source, size_t position, std::string& reason)
{
    if (m_image->image == nullptr) {
        reason = Message(ISO_OUT_OF_MEM);
        return ISO_OUT_OF_MEM;
    }
    IsoDir* folder = iso_image_get_root(m_image->image);
    size_t start = 0;
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', start)) {
        const std::string part = name.substr(start, slash - start);
        IsoNode* existing = nullptr;
        if (iso_dir_get_node(folder, part.c_str(), &existing) == 1 && iso_node_get_type(existing) == LIBISO_DIR) {
            folder = reinterpret_cast<IsoDir*>(existing);
        } else if (const int error = iso_tree_add_new_dir(folder, part.c_str(), &folder); error < 0) {
            reason = Message(error);
            return error;
        }
        start = slash + 1;
    }
    IsoNode* node = nullptr;
    const int error = iso_tree_add_new_node(m_image->image, folder, name.c_str() + start, source.c_str(), &node);
    if (error < 0) {
        reason = Message(error);
        return error;
    }
    // The greater the weight, the nearer the start of the disc: the first song comes first.
    iso_node_set_sort_weight(node, std::numeric_limits<int>::max() - static_cast<int>(position));
    if (m_image->files.size() <= position) {
        m_image->files.resize(position + 1);
    }
    struct stat file
    {
    };
    if (::stat(source.c_str(), &file) == 0) {
        m_image->files[position] = {source, static_cast<unsigned long long>(file.st_size), file.st_dev, file.st_ino};
    }
    return 0;
}

unsigned long long CDiscImage::Size(std::string& reason)
{
    int error = 0;
    const Source source = m_image->image != nullptr ? m_image->Start(true, error) : nullptr;
    if (!source) {
        reason = Message(error != 0 ? error : ISO_OUT_OF_MEM);
        return 0;
    }
    const off_t size = source->get_size(source.get());
    Cancel(*source);
    return static_cast<unsigned long long>(size);
}

int CDiscImage::Write(const std::string& path, const std::string& temporary,
    const std::function<void(unsigned long long)>& written, const std::function<bool()>& stop, std::string& reason)
{
    if (m_image->image == nullptr) {
        reason = Message(ISO_OUT_OF_MEM);
        return ISO_OUT_OF_MEM;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int error = errno;
        reason = std::strerror(error);
        return error;
    }
    // The image library lays the image out and hands out its head; the files' data goes from each
    // file straight into place, copied by the kernel. Where the image is laid out otherwise than
    // that expects, the library writes the whole image.
    std::string failedFile;
    int status = WriteHeadAndCopy(fd, written, stop, failedFile);
    if (status == kLaidOutOtherwise) {
        status = ::ftruncate(fd, 0) == 0 ? WriteThroughLibrary(fd, written, stop) : errno;
    }
    if (status == 0 && ::fsync(fd) != 0) {
        status = errno;
    }
    if (::close(fd) != 0 && status == 0) {
        status = errno;
    }
    if (status == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        status = errno;
    }
    if (status != 0) {
        ::unlink(temporary.c_str());
        reason = status == kReadError ? "a file of the image could not be read whole"
            : status < 0              ? Message(status)
                                      : std::strerror(status);
        if (!failedFile.empty()) {
            reason = failedFile + ": " + reason;
        }
    }
    return status;
}

struct CDiscImage::DataFile
{
    std::string path;
    unsigned long long size = 0;
};

// The files whose data the image holds, in the order of their data, each once (the library stores
// a file that is added twice once), and what their data takes in whole sectors. A file that could
// not be read when added: one file with no path.
std::vector<CDiscImage::DataFile> CDiscImage::DataFiles(unsigned long long& bytes) const
{
    std::vector<DataFile> data;
    std::set<std::pair<dev_t, ino_t>> seen;
    bytes = 0;
    for (const Image::File& file : m_image->files) {
        if (file.path.empty()) {
            return {DataFile {}};
        }
        if (file.size > 0 && seen.insert({file.device, file.inode}).second) {
            data.push_back({file.path, file.size});
            bytes += (file.size + kSector - 1) / kSector * kSector;
        }
    }
    return data;
}

std::vector<std::string> CDiscImage::Differing(const std::string& path, int& error)
{
    error = 0;
    unsigned long long dataBytes = 0;
    const std::vector<DataFile> data = DataFiles(dataBytes);
    std::vector<std::string> differing;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat image
    {
    };
    if (fd < 0 || ::fstat(fd, &image) != 0) {
        error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return differing;
    }
    // The image's records as the disk gives them back.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    const auto size = static_cast<unsigned long long>(image.st_size);
    CImageLayout layout;
    const bool read = dataBytes <= size
        && layout.Read([fd](unsigned char* buffer, int bytes) { return static_cast<int>(::read(fd, buffer, bytes)); },
            size - dataBytes);
    ::close(fd);
    const std::vector<CImageLayout::Extent> extents = read ? layout.Extents() : std::vector<CImageLayout::Extent> {};
    platform::CopyVerifier verifier;
    for (size_t i = 0; i < data.size(); ++i) {
        const int failed
            = i < extents.size() ? verifier.VerifyWithin(data[i].path, path, extents[i].offset, data[i].size) : EIO;
        if (failed == EINTR && platform::Interruption::Requested()) {
            error = EINTR;
            return differing;
        }
        if (failed != 0) {
            differing.push_back(data[i].path);
        }
    }
    return differing;
}

int CDiscImage::WriteThroughLibrary(
    int fd, const std::function<void(unsigned long long)>& written, const std::function<bool()>& stop)
{
    int error = 0;
    const Source source = m_image->Start(false, error);
    return source ? Copy(*source, fd, written, stop) : (error != 0 ? error : ISO_OUT_OF_MEM);
}

int CDiscImage::WriteHeadAndCopy(int fd, const std::function<void(unsigned long long)>& written,
    const std::function<bool()>& stop, std::string& failedFile)
{
    unsigned long long dataBytes = 0;
    const std::vector<DataFile> data = DataFiles(dataBytes);
    if (data.size() == 1 && data.front().path.empty()) {
        return kLaidOutOtherwise;
    }
    int error = 0;
    const Source source = m_image->Start(false, error);
    if (!source) {
        return error != 0 ? error : ISO_OUT_OF_MEM;
    }
    const auto size = static_cast<unsigned long long>(source->get_size(source.get()));
    CImageLayout layout;
    const bool read = dataBytes <= size
        && layout.Read(
            [&source](unsigned char* buffer, int bytes) { return Read(*source, buffer, bytes); }, size - dataBytes);
    Cancel(*source);
    const std::vector<CImageLayout::Extent> extents = read ? layout.Extents() : std::vector<CImageLayout::Extent> {};
    if (extents.size() != data.size()) {
        return kLaidOutOtherwise;
    }
    unsigned long long at = size - dataBytes;
    for (size_t i = 0; i < extents.size(); ++i) {
        if (extents[i].offset != at || extents[i].size != data[i].size) {
            return kLaidOutOtherwise;
        }
        at += (data[i].size + kSector - 1) / kSector * kSector;
    }
    if (at != size) {
        return kLaidOutOtherwise;
    }
    if (const int failed = WriteAll(fd, layout.Head().data(), layout.Head().size()); failed != 0) {
        return failed;
    }
    unsigned long long done = layout.Head().size();
    unsigned long long asked = 0; // what the disk was asked to write so far
    for (size_t i = 0; i < extents.size(); ++i) {
        if (stop && stop()) {
            return ECANCELED;
        }
        if (const int failed = CopyFileInto(data[i].path, data[i].size, fd, extents[i].offset); failed != 0) {
            failedFile = data[i].path;
            return failed;
        }
        done = extents[i].offset + data[i].size;
        // The disk is asked to write what was copied as it goes, a few megabytes at a time, so that
        // the flush at the end has little left to do.
        if (done - asked >= kWriteBackStep || i + 1 == extents.size()) {
            ::sync_file_range(fd, static_cast<off_t>(asked), static_cast<off_t>(done - asked), SYNC_FILE_RANGE_WRITE);
            asked = done;
        }
        if (written) {
            written(done);
        }
    }
    return 0;
}
