#include "DiscImage.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <unistd.h>
#include <vector>

// Without libburn here, libisofs gives its own copy of the burn_source interface.
#define LIBISOFS_WITHOUT_LIBBURN
#include <libisofs/libisofs.h>

namespace {

constexpr int kSector = 2048;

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
            return ISO_FILE_READ_ERROR;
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

} // namespace

struct CDiscImage::Image
{
    IsoImage* image = nullptr;
    int isoLevel = 2;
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
    , m_nextWeight(std::numeric_limits<int>::max())
{
    std::string reason;
    m_image->isoLevel = isoLevel;
    if (Initialised(reason)) {
        iso_image_new(volume.c_str(), &m_image->image);
    }
}

CDiscImage::~CDiscImage() = default;

int CDiscImage::Add(const std::string& name, const std::string& source, std::string& reason)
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
    iso_node_set_sort_weight(node, m_nextWeight--);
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
    int error = 0;
    const Source source = m_image->image != nullptr ? m_image->Start(false, error) : nullptr;
    if (!source) {
        reason = Message(error != 0 ? error : ISO_OUT_OF_MEM);
        return error != 0 ? error : ISO_OUT_OF_MEM;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        reason = std::strerror(error);
        Cancel(*source);
        return error;
    }
    const int status = Copy(*source, fd, written, stop);
    int closed = status == 0 && ::fsync(fd) != 0 ? errno : status;
    if (::close(fd) != 0 && closed == 0) {
        closed = errno;
    }
    if (closed == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        closed = errno;
    }
    if (closed != 0) {
        ::unlink(temporary.c_str());
        reason = closed < 0 ? "libisofs could not read a file of the image" : std::strerror(closed);
    }
    return closed;
}
