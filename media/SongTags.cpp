#include "SongTags.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string_view>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>

#include "platform/PlainLatin.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace media {

namespace {

// Where a field of the source goes.
enum class Place {
    kField,      // the shared field named beside it
    kTrackTotal, // joined to the track number as n/N
    kDiscTotal,  // joined to the disc number as n/N
    kCover,      // a picture in base64 (Ogg's old COVERART comment)
    kDropped,    // a fact of the source's file, not of the song
};

struct Mapping
{
    std::string_view source; // the source's name, in lower case, letters and digits only
    Place place;
    std::string_view field = {};
    std::string_view description = {}; // of its TXXX frame, as players and taggers spell it
};

// Every source field that is not written under its own name. The source names are those of FFmpeg's
// readers: its generic names (MP4 atoms and ID3 frames arrive as "album_artist", "track",
// "title-sort"), Vorbis comments as their writers spell them, MP4's and ID3's free-form fields by
// their description ("MusicBrainz Album Id"). Fields found nowhere here keep their name, which
// TagLib writes in its frame where it knows one and in a TXXX frame otherwise.
constexpr Mapping kMappings[] = {
    {"albumartist", Place::kField, "ALBUMARTIST"},
    {"year", Place::kField, "DATE"},
    {"originalyear", Place::kField, "ORIGINALDATE"},
    {"track", Place::kField, "TRACKNUMBER"},
    {"tracktotal", Place::kTrackTotal},
    {"totaltracks", Place::kTrackTotal},
    {"disc", Place::kField, "DISCNUMBER"},
    {"disctotal", Place::kDiscTotal},
    {"totaldiscs", Place::kDiscTotal},
    {"description", Place::kField, "COMMENT"},
    {"unsyncedlyrics", Place::kField, "LYRICS"},
    {"publisher", Place::kField, "LABEL"},
    {"organization", Place::kField, "LABEL"},
    {"grouping", Place::kField, "CONTENTGROUP"},
    {"encodedby", Place::kField, "ENCODEDBY"},
    {"titlesort", Place::kField, "TITLESORT"},
    {"artistsort", Place::kField, "ARTISTSORT"},
    {"albumsort", Place::kField, "ALBUMSORT"},
    {"albumartistsort", Place::kField, "ALBUMARTISTSORT"},
    {"composersort", Place::kField, "COMPOSERSORT"},
    {"tmpo", Place::kField, "BPM"},
    {"sortname", Place::kField, "TITLESORT"},
    {"sortartist", Place::kField, "ARTISTSORT"},
    {"sortalbum", Place::kField, "ALBUMSORT"},
    {"sortalbumartist", Place::kField, "ALBUMARTISTSORT"},
    {"sortcomposer", Place::kField, "COMPOSERSORT"},
    {"musicbrainzartistid", Place::kField, "MUSICBRAINZ_ARTISTID", "MusicBrainz Artist Id"},
    {"musicbrainzalbumid", Place::kField, "MUSICBRAINZ_ALBUMID", "MusicBrainz Album Id"},
    {"musicbrainzalbumartistid", Place::kField, "MUSICBRAINZ_ALBUMARTISTID", "MusicBrainz Album Artist Id"},
    {"musicbrainztrackid", Place::kField, "MUSICBRAINZ_TRACKID"},
    {"musicbrainzreleasetrackid", Place::kField, "MUSICBRAINZ_RELEASETRACKID", "MusicBrainz Release Track Id"},
    {"musicbrainzreleasegroupid", Place::kField, "MUSICBRAINZ_RELEASEGROUPID", "MusicBrainz Release Group Id"},
    {"musicbrainzworkid", Place::kField, "MUSICBRAINZ_WORKID", "MusicBrainz Work Id"},
    {"musicbrainzalbumstatus", Place::kField, "RELEASESTATUS", "MusicBrainz Album Status"},
    {"musicbrainzalbumtype", Place::kField, "RELEASETYPE", "MusicBrainz Album Type"},
    {"musicbrainzalbumreleasecountry", Place::kField, "RELEASECOUNTRY", "MusicBrainz Album Release Country"},
    {"releasecountry", Place::kField, "RELEASECOUNTRY", "MusicBrainz Album Release Country"},
    {"acoustidid", Place::kField, "ACOUSTID_ID", "Acoustid Id"},
    {"acoustidfingerprint", Place::kField, "ACOUSTID_FINGERPRINT", "Acoustid Fingerprint"},
    {"coverart", Place::kCover},
    // The picture's type of the old comment, and pictures that FFmpeg reads as covers already.
    {"coverartmime", Place::kDropped},
    {"metadatablockpicture", Place::kDropped},
    // The source file's own making: its encoder (the MP3 has another), MP4's brands, times and
    // handler, the AAC's gapless and loudness data (wrong for the MP3's frames).
    {"encoder", Place::kDropped},
    {"encodersettings", Place::kDropped},
    {"majorbrand", Place::kDropped},
    {"minorversion", Place::kDropped},
    {"compatiblebrands", Place::kDropped},
    {"creationtime", Place::kDropped},
    {"handlername", Place::kDropped},
    {"vendorid", Place::kDropped},
    {"itunsmpb", Place::kDropped},
    {"itunnorm", Place::kDropped},
    {"gaplessplayback", Place::kDropped},
    {"duration", Place::kDropped},
};

// A source name as the table holds it: "Album Artist", "ALBUMARTIST" and "album_artist" alike.
std::string SourceName(std::string_view key)
{
    std::string name;
    for (const char c : key) {
        if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
            name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return name;
}

const Mapping* MappingOf(std::string_view name)
{
    const auto found = std::find_if(
        std::begin(kMappings), std::end(kMappings), [name](const Mapping& m) { return m.source == name; });
    return found != std::end(kMappings) ? found : nullptr;
}

// ID3 dates are written year first with dashes; "2005/06/07" and "2005.06.07" are the same date.
std::string IsoDate(std::string date)
{
    const bool dated = date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4, [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    if (dated) {
        std::replace_if(
            date.begin(), date.end(), [](char c) { return c == '/' || c == '.'; }, '-');
    }
    return date;
}

TagLib::String Utf8(const std::string& text)
{
    return TagLib::String(text, TagLib::String::UTF8);
}

std::string FirstOf(const std::map<std::string, std::vector<std::string>>& fields, const std::string& key)
{
    const auto found = fields.find(key);
    return found != fields.end() && !found->second.empty() ? found->second.front() : std::string();
}

// ID3v1 holds Latin-1 alone: text in other scripts is written in plain Latin letters there, not
// as the low bytes of its characters.
class Latin1OrPlain : public TagLib::ID3v1::StringHandler
{
public:
    TagLib::ByteVector render(const TagLib::String& text) const override
    {
        if (text.isLatin1()) {
            return text.data(TagLib::String::Latin1);
        }
        const std::string plain = platform::PlainLatin(text.to8Bit(true));
        return TagLib::ByteVector(plain.data(), static_cast<unsigned>(plain.size()));
    }
};

std::string Bytes(const TagLib::ByteVector& bytes)
{
    return std::string(bytes.data(), bytes.size());
}

// What players show: comments (TagLib writes them without a description) and lyrics without a
// description and with a language; TXXX frames described as taggers describe them ("MusicBrainz
// Album Id"), where TagLib writes the field's name in capitals.
void SpellAsPlayersDo(TagLib::ID3v2::Tag& tag)
{
    for (TagLib::ID3v2::Frame* frame : tag.frameList("COMM")) {
        dynamic_cast<TagLib::ID3v2::CommentsFrame&>(*frame).setLanguage("eng");
    }
    for (TagLib::ID3v2::Frame* frame : tag.frameList("USLT")) {
        auto& lyrics = dynamic_cast<TagLib::ID3v2::UnsynchronizedLyricsFrame&>(*frame);
        lyrics.setDescription(TagLib::String());
        lyrics.setLanguage("eng");
    }
    for (TagLib::ID3v2::Frame* frame : tag.frameList("TXXX")) {
        auto& text = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame&>(*frame);
        const std::string written = SourceName(text.description().to8Bit(true));
        for (const Mapping& mapping : kMappings) {
            if (!mapping.description.empty() && SourceName(mapping.description) == written) {
                text.setDescription(Utf8(std::string(mapping.description)));
            }
        }
    }
}

} // namespace

SongTags SongTags::Of(const AVDictionary* container, const AVDictionary* stream)
{
    SongTags tags;
    for (const AVDictionary* dictionary : {container, stream}) {
        const AVDictionaryEntry* entry = nullptr;
        while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr) {
            tags.Add(entry->key, entry->value);
        }
    }
    tags.JoinTotals();
    return tags;
}

SongTags SongTags::OfFields(const std::vector<std::pair<std::string, std::string>>& fields)
{
    SongTags tags;
    for (const auto& [key, value] : fields) {
        tags.Add(key, value);
    }
    tags.JoinTotals();
    return tags;
}

void SongTags::FillTagLibTables()
{
    const SongTags tags = OfFields({{"TITLE", "t"}, {"ARTIST", "a"}, {"ALBUM", "b"}, {"ARRANGER", "r"},
        {"TRACKNUMBER", "1"}, {"COMMENT", "c"}, {"LYRICS", "l"}, {"MUSICBRAINZ_TRACKID", "m"}});
    const std::string tag = tags.Id3v2({});
    tags.Id3v1();
    // And as a tag is read back: its frames' names turned into fields.
    TagLib::ByteVectorStream stream(TagLib::ByteVector(tag.data(), static_cast<unsigned>(tag.size())));
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    file.properties();
}

SongTags SongTags::OfWave(const std::string& path, const AVDictionary* container, const AVDictionary* stream)
{
    SongTags tags = Of(container, stream);
    TagLib::RIFF::WAV::File wave(path.c_str(), false);
    if (wave.isValid() && wave.hasID3v2Tag()) {
        const TagLib::PropertyMap properties = wave.ID3v2Tag()->properties();
        for (const auto& [key, values] : properties) {
            for (const TagLib::String& value : values) {
                tags.Add(key.to8Bit(true), value.to8Bit(true));
            }
        }
        tags.JoinTotals();
    }
    return tags;
}

void SongTags::Add(const std::string& key, const std::string& value)
{
    if (value.empty()) {
        return;
    }
    std::string lower = key;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return std::tolower(c); });
    const std::string name = SourceName(key);
    // FFmpeg names ID3's lyrics and comments with their language ("lyrics-eng").
    std::string field = lower.starts_with("lyrics-") ? "LYRICS" : lower.starts_with("comment-") ? "COMMENT" : "";
    if (field.empty()) {
        const Mapping* mapping = MappingOf(name);
        const Place place = mapping != nullptr ? mapping->place : Place::kField;
        switch (place) {
        case Place::kDropped:
            return;
        case Place::kCover:
            m_coverText = m_coverText.empty() ? value : m_coverText;
            return;
        case Place::kTrackTotal:
            field = "#TRACKTOTAL";
            break;
        case Place::kDiscTotal:
            field = "#DISCTOTAL";
            break;
        case Place::kField:
            field = mapping != nullptr ? std::string(mapping->field) : key;
            break;
        }
    }
    std::transform(field.begin(), field.end(), field.begin(), [](char c) { return std::toupper(c); });
    // MP4 gives every track a language, most "und": none said.
    if (field == "LANGUAGE" && value == "und") {
        return;
    }
    std::vector<std::string>& values = m_fields[field];
    // The container's and the stream's tags often say the same.
    if (std::find(values.begin(), values.end(), value) == values.end()) {
        values.push_back(field == "DATE" || field == "ORIGINALDATE" ? IsoDate(value) : value);
    }
}

// Totals kept beside the numbers (Vorbis' TRACKTOTAL) join them as ID3 has them: "3/12".
void SongTags::JoinTotals()
{
    for (const auto& [number, total] : {std::pair {"TRACKNUMBER", "#TRACKTOTAL"}, {"DISCNUMBER", "#DISCTOTAL"}}) {
        const auto found = m_fields.find(total);
        if (found == m_fields.end()) {
            continue;
        }
        const std::string count = found->second.front();
        m_fields.erase(found);
        auto numbered = m_fields.find(number);
        if (numbered != m_fields.end() && !numbered->second.empty()
            && numbered->second.front().find('/') == std::string::npos) {
            numbered->second.front() += "/" + count;
        }
    }
}

void SongTags::SetLevel(const SongLevel& level)
{
    if (level.ChangesAudio() || !level.tags.empty()) {
        std::erase_if(m_fields, [](const auto& field) { return field.first.starts_with("REPLAYGAIN_"); });
    }
    for (const auto& [field, value] : level.tags) {
        m_fields[field] = {value};
    }
}

std::string SongTags::Id3v2(const std::string& jpegCover) const
{
    if (m_fields.empty() && jpegCover.empty()) {
        return {};
    }
    TagLib::ID3v2::Tag tag;
    TagLib::PropertyMap properties;
    for (const auto& [field, values] : m_fields) {
        TagLib::StringList list;
        for (const std::string& value : values) {
            list.append(Utf8(value));
        }
        properties.insert(Utf8(field), list);
    }
    tag.setProperties(properties);
    SpellAsPlayersDo(tag);
    if (!jpegCover.empty()) {
        auto picture = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
        picture->setMimeType("image/jpeg");
        picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        picture->setPicture(TagLib::ByteVector(jpegCover.data(), static_cast<unsigned>(jpegCover.size())));
        tag.addFrame(picture.release());
    }
    return Bytes(tag.render(TagLib::ID3v2::v3));
}

std::string SongTags::Id3v1() const
{
    const std::string title = FirstOf(m_fields, "TITLE");
    const std::string artist = FirstOf(m_fields, "ARTIST");
    const std::string album = FirstOf(m_fields, "ALBUM");
    if (title.empty() && artist.empty() && album.empty()) {
        return {};
    }
    static const Latin1OrPlain handler;
    static const bool handled = [] {
        TagLib::ID3v1::Tag::setStringHandler(&handler);
        return true;
    }();
    (void)handled;
    TagLib::ID3v1::Tag tag;
    tag.setTitle(Utf8(title));
    tag.setArtist(Utf8(artist));
    tag.setAlbum(Utf8(album));
    tag.setComment(Utf8(FirstOf(m_fields, "COMMENT")));
    tag.setGenre(Utf8(FirstOf(m_fields, "GENRE")));
    tag.setYear(static_cast<unsigned>(std::max(0, std::atoi(FirstOf(m_fields, "DATE").substr(0, 4).c_str()))));
    tag.setTrack(static_cast<unsigned>(std::max(0, std::atoi(FirstOf(m_fields, "TRACKNUMBER").c_str()))));
    return Bytes(tag.render());
}

} // namespace media
