#include "Mp3Retagger.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/textidentificationframe.h>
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
// before and after them. A song cut short ends within its last frame, which decoders play as far
// as it goes: the audio then ends with the file.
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
    return std::pair {first, std::min<long long>(last + header.frameLength(), file.length())};
}

std::string BytesOf(TagLib::MPEG::File& file, long long from, long long to)
{
    file.seek(from);
    const TagLib::ByteVector bytes = file.readBlock(static_cast<size_t>(std::max(0LL, to - from)));
    return std::string(bytes.data(), bytes.size());
}

// The song's own tags around its audio: as they are, or, where the copy carries the fields of its
// level, its ID3v2 tag (a new one where it has none) as ID3v2.3 with those fields in TXXX frames
// in place of any of the same name. What follows the audio (ID3v1, APE) stays as it is.
void KeepTags(
    TagLib::MPEG::File& file, const SongLevel& level, std::pair<long long, long long> audio, Retagging& retagging)
{
    retagging.tail = BytesOf(file, audio.second, file.length());
    if (level.tags.empty()) {
        retagging.head = BytesOf(file, 0, audio.first);
        return;
    }
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);
    // Taggers spell these fields in capitals or in small letters: either goes.
    const TagLib::ID3v2::FrameList texts = tag->frameList("TXXX");
    for (TagLib::ID3v2::Frame* frame : texts) {
        const auto* text = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
        const std::string description = text != nullptr ? text->description().upper().to8Bit(true) : std::string();
        if (std::any_of(
                level.tags.begin(), level.tags.end(), [&](const auto& field) { return field.first == description; })) {
            tag->removeFrame(frame);
        }
    }
    for (const auto& [field, value] : level.tags) {
        const TagLib::String description(field, TagLib::String::UTF8);
        auto frame = std::make_unique<TagLib::ID3v2::UserTextIdentificationFrame>(TagLib::String::Latin1);
        frame->setDescription(description);
        frame->setText(TagLib::String(value, TagLib::String::UTF8));
        tag->addFrame(frame.release());
    }
    const TagLib::ByteVector rendered = tag->render(TagLib::ID3v2::v3);
    retagging.head.assign(rendered.data(), rendered.size());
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
    retagging.audioStart = static_cast<unsigned long long>(audio->first);
    retagging.audioLength = static_cast<unsigned long long>(audio->second - audio->first);
    retagging.gainSteps = settings.level.gainSteps;
    if (!settings.retagMp3) {
        KeepTags(file, settings.level, *audio, retagging);
        return 0;
    }
    std::vector<std::pair<std::string, std::string>> fields;
    const TagLib::PropertyMap properties = file.properties();
    for (const auto& [key, values] : properties) {
        for (const TagLib::String& value : values) {
            fields.emplace_back(key.to8Bit(true), value.to8Bit(true));
        }
    }
    SongTags tags = SongTags::OfFields(fields);
    tags.SetLevel(settings.level);
    std::string cover;
    if (settings.coverPixels > 0) {
        if (const std::string picture = PictureOf(file); !picture.empty()) {
            const std::optional<CoverArt> made = CoverArt::FromPicture(picture, settings.coverPixels);
            cover = made ? made->jpeg : std::string();
        }
    }
    retagging.head = settings.id3v2 ? tags.Id3v2(cover) : std::string();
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
