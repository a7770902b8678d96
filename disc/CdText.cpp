#include "CdText.h"

#include <cstdlib>
#include <libburn/libburn.h>
#include <memory>

#include "BurnLibrary.h"

// libburn declares its C interface in a namespace of its own for C++.
using namespace burn;

namespace {

constexpr int kPackBytes = 18;

struct SessionDeleter
{
    void operator()(burn_session* session) const { burn_session_free(session); }
};
struct TrackDeleter
{
    void operator()(burn_track* track) const { burn_track_free(track); }
};

// The text, at most `most` bytes of it, as the pack type's field, ended by its zero byte.
template <typename Setter, typename Target>
bool SetText(Setter set, Target* target, const char* field, const std::string& text, size_t most)
{
    std::string name = field;
    std::string payload = text.substr(0, most);
    payload.push_back('\0');
    return set(target, 0, 0, name.data(), reinterpret_cast<unsigned char*>(payload.data()),
               static_cast<int>(payload.size()), 0)
        > 0;
}

} // namespace

std::string CdText::Packs(std::string& reason) const
{
    if (!BurnLibrary::Ready()) {
        reason = "libburn could not be started";
        return {};
    }
    // A disc holds at most 253 packs of 12 text bytes in a block: many tracks with long names get
    // their names cut, each as little as the whole needs.
    for (const size_t most : {80, 64, 48, 32, 24, 16, 12, 8, 4}) {
        if (std::string packs = PacksWithin(most); !packs.empty()) {
            return packs;
        }
    }
    reason = "libburn could not make the CD-TEXT of the disc";
    return {};
}

std::string CdText::PacksWithin(size_t most) const
{
    const std::unique_ptr<burn_session, SessionDeleter> session(burn_session_create());
    // Block 0 in ISO-8859-1 (character code 0x00), English (0x09), no copyright.
    int codes[8] = {0x00, 0, 0, 0, 0, 0, 0, 0};
    int copyrights[8] = {0x00, 0, 0, 0, 0, 0, 0, 0};
    int languages[8] = {0x09, 0, 0, 0, 0, 0, 0, 0};
    bool set = burn_session_set_cdtext_par(session.get(), codes, copyrights, languages, 0) > 0
        && SetText(burn_session_set_cdtext, session.get(), "TITLE", disc.title, most)
        && SetText(burn_session_set_cdtext, session.get(), "PERFORMER", disc.performer, most);
    for (const Names& names : tracks) {
        // The session holds its tracks from here on; each is freed with it.
        std::unique_ptr<burn_track, TrackDeleter> track(burn_track_create());
        set = set && burn_session_add_track(session.get(), track.get(), BURN_POS_END) > 0
            && SetText(burn_track_set_cdtext, track.get(), "TITLE", names.title, most)
            && SetText(burn_track_set_cdtext, track.get(), "PERFORMER", names.performer, most);
    }
    unsigned char* packs = nullptr;
    int count = 0;
    if (!set || burn_cdtext_from_session(session.get(), &packs, &count, 0) <= 0 || packs == nullptr) {
        return {};
    }
    const std::unique_ptr<unsigned char, decltype(&std::free)> owned(packs, &std::free);
    return std::string(reinterpret_cast<const char*>(packs), static_cast<size_t>(count) * kPackBytes);
}

std::string CdText::File(const std::string& packs)
{
    const size_t length = packs.size() + 2;
    std::string file;
    file.push_back(static_cast<char>((length >> 8) & 0xFF));
    file.push_back(static_cast<char>(length & 0xFF));
    file.append(2, '\0');
    return file + packs;
}
