#include "Mp3Retagger.h"

#include <optional>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/tpropertymap.h>
#include <utility>
#include <vector>

#include "CoverArt.h"
#include "SongTags.h"
#include "platform/FileError.h"

namespace media {

namespace {

// The front cover of the song's ID3v2 tag, else its first picture; empty when it has none.
std::string PictureOf(TagLib::MPEG::File& file)
{
    if (!file.hasID3v2Tag()) {
        return {};
    }
    std::string first;
    for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList("APIC")) {
        const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame);
        if (picture == nullptr) {
            continue;
        }
        std::string bytes(picture->picture().data(), picture->picture().size());
        if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) {
            return bytes;
        }
        first = first.empty() ? std::move(bytes) : first;
    }
    return first;
}

// The bytes of the audio frames: from the first frame to the end of the last, without the tags
// before and after them.
std::optional<std::pair<long long, long long>> AudioOf(TagLib::MPEG::File& file)
{
    const long long first = file.firstFrameOffset();
    const long long last = file.lastFrameOffset();
    if (first < 0 || last < first) {
        return std::nullopt;
    }
    const TagLib::MPEG::Header header(&file, last, false);
    if (!header.isValid()) {
        return std::nullopt;
    }
    return std::pair {first, last + header.frameLength()};
}

} // namespace

int Mp3Retagger::Plan(const std::string& song, const Mp3Settings& settings, Retagging& retagging, std::string& reason)
{
    TagLib::MPEG::File file(song.c_str(), false);
    const std::optional<std::pair<long long, long long>> audio = file.isValid() ? AudioOf(file) : std::nullopt;
    if (!audio) {
        reason = "reading the MP3: it holds no MPEG audio frames";
        return platform::kConversionFailed;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    const TagLib::PropertyMap properties = file.properties();
    for (const auto& [key, values] : properties) {
        for (const TagLib::String& value : values) {
            fields.emplace_back(key.to8Bit(true), value.to8Bit(true));
        }
    }
    const SongTags tags = SongTags::OfFields(fields);
    std::string cover;
    if (settings.coverPixels > 0) {
        if (const std::string picture = PictureOf(file); !picture.empty()) {
            const std::optional<CoverArt> made = CoverArt::FromPicture(picture, settings.coverPixels);
            cover = made ? made->jpeg : std::string();
        }
    }
    retagging.head = settings.id3v2 ? tags.Id3v2(cover) : std::string();
    retagging.audioStart = static_cast<unsigned long long>(audio->first);
    retagging.audioLength = static_cast<unsigned long long>(audio->second - audio->first);
    retagging.tail = tags.Id3v1();
    return 0;
}

TagFacts Mp3Retagger::Facts(const std::string& mp3)
{
    TagFacts facts;
    TagLib::MPEG::File file(mp3.c_str(), true, TagLib::AudioProperties::Fast);
    if (!file.isValid()) {
        return facts;
    }
    if (file.hasID3v2Tag()) {
        facts.id3v2Version = static_cast<int>(file.ID3v2Tag()->header()->majorVersion());
    }
    facts.id3v1 = file.hasID3v1Tag();
    if (const TagLib::AudioProperties* audio = file.audioProperties()) {
        facts.sampleRate = audio->sampleRate();
        facts.kbps = audio->bitrate();
    }
    if (const std::string picture = PictureOf(file); !picture.empty()) {
        const std::optional<CoverArt> cover = CoverArt::FromPicture(picture, CoverArt::kMostDecodedPixels);
        facts.coverWidth = cover ? cover->width : 0;
        facts.coverHeight = cover ? cover->height : 0;
        facts.coverBaseline = CoverArt::FitsAsItIs(picture, CoverArt::kMostDecodedPixels);
    }
    return facts;
}

} // namespace media
