/*
 * Checks how a source song's tags end up in an MP3's ID3v2.3 and ID3v1 tags, at three depths. The
 * first tests feed single fields in an FFmpeg dictionary to SongTags and look at the fields or tag
 * bytes it gives. The next ones make whole songs, tag them with TagLib and run them through
 * Mp3Converter. The last one copies an MP3 with new tags around unchanged audio. ID3v2 results
 * mostly pass through FramesOf, which turns a tag into lines of text, while raw bytes are searched
 * where TagLib's view would hide the tag's version.
 */
#include "media/SongTags.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/uniquefileidentifierframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>
#include <vector>

#include "media/Mp3Converter.h"
#include "platform/FileSystem.h"
#include "support/AudioMaker.h"
#include "support/CaseName.h"
#include "support/TempFolder.h"

extern "C" {
#include <libavutil/base64.h>
#include <libavutil/dict.h>
}

namespace {

// What TagLib, as players' and taggers' tag code, reads of an MP3's ID3v2 tag: "TIT2=Road",
// "COMM[]eng=Live", "TXXX[MusicBrainz Album Id]=...", "UFID[http://musicbrainz.org]=...",
// "APIC=image/jpeg", one line a frame. TagLib shows an ID3v2.3 date (TYER, TDAT) as the TDRC of
// ID3v2.4.
std::vector<std::string> FramesOf(const std::string& mp3)
{
    // The false argument skips the audio properties, which a file of a tag and nothing else, such
    // as TagMapping writes, does not have.
    TagLib::MPEG::File file(mp3.c_str(), false);
    std::vector<std::string> frames;
    // TagLib can hand out an ID3v2 tag object even when the file has none on disk, so presence has
    // to be asked for separately.
    if (!file.hasID3v2Tag()) {
        return frames;
    }
    // The order of the casts matters at the end: the last branch takes whatever no cast matched,
    // by its toString. A user text frame that got that far would show its description mixed with
    // its value, so the special kinds come first.
    for (const TagLib::ID3v2::Frame* frame : file.ID3v2Tag()->frameList()) {
        // A TagLib ByteVector is bytes with a length and not a C string, so the ID, the language
        // and the unique identifier are each copied by pointer and size.
        const std::string id(frame->frameID().data(), frame->frameID().size());
        if (const auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame)) {
            frames.push_back(id + "[" + comment->description().to8Bit(true) + "]"
                + std::string(comment->language().data(), comment->language().size()) + "="
                + comment->text().to8Bit(true));
        } else if (const auto* lyrics = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            frames.push_back(id + "[" + lyrics->description().to8Bit(true) + "]"
                + std::string(lyrics->language().data(), lyrics->language().size()) + "="
                + lyrics->text().to8Bit(true));
        } else if (const auto* user = dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
            // The field list of a user text frame starts with the description and the values
            // follow, so back() gives the value. With several values only the last is shown.
            frames.push_back(
                id + "[" + user->description().to8Bit(true) + "]=" + user->fieldList().back().to8Bit(true));
        } else if (const auto* unique = dynamic_cast<const TagLib::ID3v2::UniqueFileIdentifierFrame*>(frame)) {
            frames.push_back(id + "[" + unique->owner().to8Bit(true)
                + "]=" + std::string(unique->identifier().data(), unique->identifier().size()));
        } else if (const auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            frames.push_back(id + "=" + picture->mimeType().to8Bit(true)
                + (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover ? " front" : " other"));
        } else if (!frame->toString().isEmpty()) {
            // A frame whose text is empty gives no line, so the frame counts in the tests below
            // are counts of these lines.
            frames.push_back(id + "=" + frame->toString().to8Bit(true));
        }
    }
    return frames;
}

// Matches a whole line, not a part of one: "TDRC=2005" is not found in a list that holds
// "TDRC=2005-06-07".
bool Has(const std::vector<std::string>& frames, const std::string& frame)
{
    return std::find(frames.begin(), frames.end(), frame) != frames.end();
}

// Ends every line with a newline, the last one too. Comparing the result with one expected line
// and its newline therefore also proves that no other line is there.
std::string Joined(const std::vector<std::string>& frames)
{
    std::string text;
    for (const std::string& frame : frames) {
        text += frame + "\n";
    }
    return text;
}

struct FieldCase
{
    const char* name;
    const char* key; // as FFmpeg's reader names the source's field
    const char* value;
    const char* frame; // as FramesOf shows it; empty: no frame at all
};

class TagMapping : public ::testing::TestWithParam<FieldCase>
{
};

// Each field of a source lands in its proper frame of an ID3v2.3 tag, read back by TagLib.
TEST_P(TagMapping, PutsTheFieldInItsFrame)
{
    const FieldCase& c = GetParam();
    // av_dict_set allocates the dictionary on the first call, so the pointer must start as null,
    // and av_dict_free sets it back to null.
    AVDictionary* source = nullptr;
    av_dict_set(&source, c.key, c.value, 0);
    const media::SongTags tags = media::SongTags::Of(source, nullptr);
    // The tags are used after this, so the test relies on them holding nothing that points into
    // the dictionary.
    av_dict_free(&source);
    TempFolder temp;
    const std::string tag = tags.Id3v2("");
    // The stream is a temporary that closes at the end of this statement, so the tag is wholly on
    // disk before FramesOf opens the file.
    std::ofstream(temp / "tag.mp3", std::ios::binary) << tag;
    const std::vector<std::string> frames = FramesOf(temp / "tag.mp3");
    // A field that must not be carried over is the source's only one, so no frame may appear at
    // all. The header check below is skipped, as nothing here requires a tag to exist then.
    if (std::string(c.frame).empty()) {
        EXPECT_TRUE(frames.empty()) << Joined(frames);
        return;
    }
    // The fourth byte is the major version, 3 for ID3v2.3. It is checked on the raw bytes because
    // FramesOf shows dates under their ID3v2.4 name whichever version was written.
    EXPECT_EQ(tag.substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_EQ(Joined(frames), std::string(c.frame) + "\n");
}

// The expected lines spell this id out again, because an array cannot be joined to a string
// literal. A change here has to be made in the Fields table and in TagsOfFormat's list as well.
constexpr char kAlbumId[] = "0e8b1b3c-1111-4a4a-9b9b-000000000001";

// Several rows share one frame on purpose, since containers name the same field differently:
// ALBUMARTIST and album_artist both give TPE2. The MusicBrainz recording id goes to UFID, unlike
// the other MusicBrainz rows, which go to TXXX. The rows with an empty frame are an undetermined
// language and data that belongs to the source's container or encoder.
INSTANTIATE_TEST_SUITE_P(Fields, TagMapping,
    ::testing::Values(FieldCase {"title", "title", "Road", "TIT2=Road"},
        FieldCase {"vorbis_albumartist", "ALBUMARTIST", "Various", "TPE2=Various"},
        FieldCase {"ffmpeg_album_artist", "album_artist", "Various", "TPE2=Various"},
        FieldCase {"comment", "comment", "Live take", "COMM[]eng=Live take"},
        FieldCase {"vorbis_description", "DESCRIPTION", "Live take", "COMM[]eng=Live take"},
        FieldCase {"lyrics", "LYRICS", "La la", "USLT[]eng=La la"},
        FieldCase {"id3_lyrics", "lyrics-eng", "La la", "USLT[]eng=La la"},
        FieldCase {"unsynced_lyrics", "UNSYNCEDLYRICS", "La la", "USLT[]eng=La la"},
        FieldCase {"track", "track", "3/12", "TRCK=3/12"}, FieldCase {"disc", "disc", "1/2", "TPOS=1/2"},
        FieldCase {"year", "YEAR", "1999", "TDRC=1999"},
        FieldCase {"date_with_slashes", "date", "2005/06/07", "TDRC=2005-06-07"},
        FieldCase {"label", "LABEL", "Small Records", "TPUB=Small Records"},
        FieldCase {"organization", "ORGANIZATION", "Small Records", "TPUB=Small Records"},
        FieldCase {"id3_title_sort", "title-sort", "Road, The", "TSOT=Road, The"},
        FieldCase {"encoded_by", "encoded_by", "Kasia", "TENC=Kasia"},
        FieldCase {"vorbis_musicbrainz_album", "MUSICBRAINZ_ALBUMID", kAlbumId,
            "TXXX[MusicBrainz Album Id]=0e8b1b3c-1111-4a4a-9b9b-000000000001"},
        FieldCase {"mp4_musicbrainz_album", "MusicBrainz Album Id", kAlbumId,
            "TXXX[MusicBrainz Album Id]=0e8b1b3c-1111-4a4a-9b9b-000000000001"},
        FieldCase {"musicbrainz_release_group", "musicbrainz_releasegroupid", kAlbumId,
            "TXXX[MusicBrainz Release Group Id]=0e8b1b3c-1111-4a4a-9b9b-000000000001"},
        FieldCase {"musicbrainz_recording", "MUSICBRAINZ_TRACKID", kAlbumId,
            "UFID[http://musicbrainz.org]=0e8b1b3c-1111-4a4a-9b9b-000000000001"},
        FieldCase {"musicbrainz_album_type", "MusicBrainz Album Type", "album", "TXXX[MusicBrainz Album Type]=album"},
        FieldCase {"replaygain", "REPLAYGAIN_TRACK_GAIN", "-6.5 dB", "TXXX[REPLAYGAIN_TRACK_GAIN]=-6.5 dB"},
        FieldCase {"language", "language", "pol", "TLAN=pol"},
        FieldCase {"language_undetermined", "language", "und", ""},
        FieldCase {"mp4_vendor_id", "vendor_id", "[0][0][0][0]", ""},
        FieldCase {"mp4_handler_name", "handler_name", "SoundHandler", ""},
        FieldCase {"mp4_creation_time", "creation_time", "2020-01-01T00:00:00.000000Z", ""},
        FieldCase {"mp4_major_brand", "major_brand", "M4A ", ""},
        FieldCase {"source_encoder", "encoder", "reference libFLAC 1.4.2", ""},
        FieldCase {"aac_gapless_data", "iTunSMPB", " 00000000 00000840 000001C0", ""}),
    CaseName());

// Totals kept apart from their numbers join them; a number that has its total keeps it.
TEST(SongTags, JoinsTotalsToTheirNumbers)
{
    // The track has a bare "3" and a separate total of 12, which join to "3/12". The disc already
    // says "1/2", so the 3 given under two spellings must not turn it into "1/3" or "1/2/3".
    AVDictionary* source = nullptr;
    av_dict_set(&source, "track", "3", 0);
    av_dict_set(&source, "TRACKTOTAL", "12", 0);
    av_dict_set(&source, "disc", "1/2", 0);
    av_dict_set(&source, "DISCTOTAL", "3", 0);
    av_dict_set(&source, "TOTALDISCS", "3", 0);
    const media::SongTags tags = media::SongTags::Of(source, nullptr);
    av_dict_free(&source);
    EXPECT_EQ(tags.Fields().at("TRACKNUMBER"), std::vector<std::string> {"3/12"});
    EXPECT_EQ(tags.Fields().at("DISCNUMBER"), std::vector<std::string> {"1/2"});
    // Two fields from five entries: the totals must not survive as fields of their own.
    EXPECT_EQ(tags.Fields().size(), 2U);
}

// Old players read ID3v1 alone: every song with a title, an artist or an album has one, in
// Latin-1.
TEST(SongTags, Id3v1ForSongsThatHaveATitleArtistOrAlbum)
{
    AVDictionary* source = nullptr;
    av_dict_set(&source, "artist", "The Band", 0);
    av_dict_set(&source, "track", "3/12", 0);
    av_dict_set(&source, "date", "2005/06/07", 0);
    av_dict_set(&source, "title", "Café", 0);  // Latin-1 as it is
    av_dict_set(&source, "album", "Жизнь", 0); // other scripts in plain letters
    const std::string v1 = media::SongTags::Of(source, nullptr).Id3v1();
    av_dict_free(&source);
    // An ID3v1 tag has fixed places: "TAG" at 0, title at 3, artist at 33, album at 63 (30 bytes
    // each), year at 93, comment at 97 and genre at 127. The offsets below follow from these.
    ASSERT_EQ(v1.size(), 128U);
    EXPECT_EQ(v1.substr(0, 3), "TAG");
    // The explicit length keeps the zero in the expected string, which would otherwise end at it.
    // It proves that é became the single byte E9, with padding right after it, and not the two
    // bytes of UTF-8.
    EXPECT_EQ(v1.substr(3, 5), std::string("Caf\xe9\0", 5));
    EXPECT_EQ(v1.substr(33, 8), "The Band");
    // Five letters become five characters, the soft sign an apostrophe, and two bytes of padding
    // follow: 7 in all.
    EXPECT_EQ(v1.substr(63, 7), std::string("Zizn'\0\0", 7));
    EXPECT_EQ(v1.substr(93, 4), "2005");
    // The track is a binary number in the last byte of the comment field, so "3/12" gives the
    // value 3, not the digit '3', and the total has no place.
    EXPECT_EQ(v1[126], 3); // ID3v1.1's track

    AVDictionary* untitled = nullptr;
    av_dict_set(&untitled, "genre", "Rock", 0);
    EXPECT_EQ(media::SongTags::Of(untitled, nullptr).Id3v1(), "");
    av_dict_free(&untitled);
}

// Songs of each format with tags as taggers write them (TagLib) become MP3s whose tags a player
// reads in their frames: comment, lyrics, totals, MusicBrainz ids, the date's year; nothing of the
// source's container (MP4's handler and vendor) comes along.
struct FormatCase
{
    const char* name;
    SongSpec spec;
    bool separateTotals; // Vorbis comments keep totals apart; MP4 and ID3 write "3/12"
};

class TagsOfFormat : public ::testing::TestWithParam<FormatCase>
{
};

TEST_P(TagsOfFormat, ArriveInTheirFrames)
{
    const FormatCase& c = GetParam();
    TempFolder temp;
    // The case's name serves as the extension, by which TagLib chooses its reader, while the
    // container in the spec says what is written. They differ for "opus", which is an Ogg file,
    // and "m4a", which is an MP4.
    const std::string song = temp / (std::string("song.") + c.name);
    ASSERT_EQ(MakeSong(song, c.spec), "");
    {
        // The block closes TagLib's file before the converter opens the same path.
        TagLib::FileRef file(song.c_str());
        ASSERT_FALSE(file.isNull());
        TagLib::PropertyMap properties;
        properties.insert("TITLE", TagLib::StringList("Road Song"));
        properties.insert("ARTIST", TagLib::StringList("The Band"));
        properties.insert("ALBUM", TagLib::StringList("Long Roads"));
        properties.insert("COMMENT", TagLib::StringList("Live take"));
        properties.insert("LYRICS", TagLib::StringList("La la la"));
        properties.insert("DATE", TagLib::StringList("2005"));
        properties.insert("MUSICBRAINZ_ALBUMID", TagLib::StringList(kAlbumId));
        if (c.separateTotals) {
            properties.insert("TRACKNUMBER", TagLib::StringList("3"));
            properties.insert("TRACKTOTAL", TagLib::StringList("12"));
        } else {
            properties.insert("TRACKNUMBER", TagLib::StringList("3/12"));
        }
        file.file()->setProperties(properties);
        ASSERT_TRUE(file.save());
    }
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(song, temp / "song.mp3", {}, {}, reason), 0) << reason;
    const std::vector<std::string> frames = FramesOf(temp / "song.mp3");
    for (const char* frame :
        {"TIT2=Road Song", "TPE1=The Band", "TALB=Long Roads", "COMM[]eng=Live take", "USLT[]eng=La la la", "TDRC=2005",
            "TRCK=3/12", "TXXX[MusicBrainz Album Id]=0e8b1b3c-1111-4a4a-9b9b-000000000001"}) {
        EXPECT_TRUE(Has(frames, frame)) << frame << " is not in\n" << Joined(frames);
    }
    // With the eight different lines found above, a count of eight means there is nothing else,
    // such as a leftover total or a field of the container.
    EXPECT_EQ(frames.size(), 8U) << Joined(frames);
    TagLib::MPEG::File mp3(std::string(temp / "song.mp3").c_str(), false);
    EXPECT_EQ(mp3.ID3v2Tag()->header()->majorVersion(), 3U);
    const std::string bytes = ReadWholeFile(temp / "song.mp3");
    // TagLib would report TDRC for either version, so only the raw bytes show that the year is
    // stored in the ID3v2.3 frame.
    EXPECT_NE(bytes.find("TYER"), std::string::npos);
    EXPECT_EQ(bytes.find("TDRC"), std::string::npos);
    ASSERT_TRUE(mp3.hasID3v1Tag());
    EXPECT_EQ(mp3.ID3v1Tag()->title(), "Road Song");
}

// The flag is true for the three formats that use Vorbis comments. Both ways of writing the track
// must end as the same "TRCK=3/12".
INSTANTIATE_TEST_SUITE_P(Formats, TagsOfFormat,
    ::testing::Values(FormatCase {"flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 1.0, {}}, true},
        FormatCase {"ogg", {"ogg", AV_CODEC_ID_VORBIS, 44100, 2, 1.0, {}}, true},
        FormatCase {"opus", {"ogg", AV_CODEC_ID_OPUS, 48000, 2, 1.0, {}}, true},
        FormatCase {"m4a", {"mp4", AV_CODEC_ID_AAC, 44100, 2, 1.0, {}}, false},
        FormatCase {"wav", {"wav", AV_CODEC_ID_PCM_S16LE, 44100, 2, 1.0, {}}, false},
        FormatCase {"aiff", {"aiff", AV_CODEC_ID_PCM_S16BE, 44100, 2, 1.0, {}}, false}),
    CaseName());

// A picture kept as the old Ogg "COVERART" comment (base64) becomes the MP3's front cover, not text.
TEST(SongTags, OggCoverArtCommentBecomesTheCover)
{
    TempFolder temp;
    // This FLAC is only a source of picture bytes: its 64 x 48 cover is read back and put into the
    // Ogg file below as text.
    ASSERT_EQ(MakeSong(temp / "cover.png.flac", {"flac", AV_CODEC_ID_FLAC, 44100, 2, 0.2, {}, 64, 48}), "");
    const ReadBackSong withCover = ReadSong(temp / "cover.png.flac");
    ASSERT_FALSE(withCover.coverBytes.empty());
    // AV_BASE64_SIZE counts the terminating zero: 10 bytes need 16 characters, so it gives 17.
    std::string base64(AV_BASE64_SIZE(withCover.coverBytes.size()), '\0');
    av_base64_encode(base64.data(), static_cast<int>(base64.size()),
        reinterpret_cast<const uint8_t*>(withCover.coverBytes.data()), static_cast<int>(withCover.coverBytes.size()));
    // Cuts the string at the terminator, which base64 text cannot contain, so that no zero byte
    // gets into the comment.
    base64.resize(base64.find('\0'));

    const std::string song = temp / "song.ogg";
    ASSERT_EQ(MakeSong(song, {"ogg", AV_CODEC_ID_VORBIS, 44100, 2, 0.5, {{"title", "Night"}}}), "");
    {
        TagLib::Ogg::Vorbis::File file(song.c_str());
        file.tag()->addField("COVERART", base64);
        file.tag()->addField("COVERARTMIME", "image/png");
        ASSERT_TRUE(file.save());
    }
    std::string reason;
    ASSERT_EQ(media::Mp3Converter().Convert(song, temp / "song.mp3", {}, {}, reason), 0) << reason;
    // The comment declares a PNG and the MP3 holds a JPEG, so the picture was converted and not
    // just copied. The two lines also show that neither COVERART nor COVERARTMIME became a text
    // frame.
    EXPECT_EQ(Joined(FramesOf(temp / "song.mp3")), "TIT2=Night\nAPIC=image/jpeg front\n");
}

} // namespace

namespace {

// The bytes of an MP3's audio frames, from the first to the end of the last, as TagLib finds them.
std::string AudioFramesOf(const std::string& path)
{
    TagLib::MPEG::File file(path.c_str(), false);
    const long long first = file.firstFrameOffset();
    const long long last = file.lastFrameOffset();
    // The false argument turns off the check for a following frame header, which the last frame
    // does not have.
    const TagLib::MPEG::Header header(&file, last, false);
    const std::string bytes = ReadWholeFile(path);
    // The last offset is where that frame starts, so its length is added: frames from 1000 to one
    // of 417 bytes at 40000 make 39417 bytes. Tags before and after stay out. The file must hold
    // at least one frame, or the offsets are not positions.
    return bytes.substr(static_cast<size_t>(first), static_cast<size_t>(last + header.frameLength() - first));
}

// An MP3 copied with new tags as a job copies it: the tags from the audio module, the bytes written
// by the platform around the song's audio frames.
int CopyRetagged(
    const std::string& song, const std::string& destination, const media::Mp3Settings& settings, std::string& reason)
{
    media::Retagging retagging;
    const int planned = media::Mp3Converter().Retag(song, settings, retagging, reason);
    // Nothing is written unless the plan succeeded, and its error is returned as it is. The copy
    // is the new head, the stretch of the song that holds audio, then the new tail. Only Retag is
    // given the reason, so a failed write shows in the returned number alone.
    return planned != 0 ? planned
                        : platform::WriteFileFromParts(destination, retagging.head, song, retagging.audioStart,
                            retagging.audioLength, retagging.tail);
}

// An MP3 tagged ID3v2.4 by a tagger, with a large PNG cover, copied for a player that reads ID3v2.3
// and ID3v1: the audio frames byte for byte, the tag converted (the date's year in TYER), an ID3v1
// tag added, the cover a baseline JPEG of the player's size; for a player of ID3v1 alone, that tag
// alone.
TEST(Mp3Retagger, RewritesTheTagsAndKeepsTheAudio)
{
    TempFolder temp;
    const std::string song = temp / "song.mp3";
    ASSERT_EQ(MakeSong(song, {"mp3", AV_CODEC_ID_MP3, 44100, 2, 1.0, {}, 800, 800}), "");
    {
        TagLib::MPEG::File file(song.c_str());
        TagLib::PropertyMap properties;
        properties.insert("TITLE", TagLib::StringList("Road Song"));
        properties.insert("ARTIST", TagLib::StringList("The Band"));
        properties.insert("DATE", TagLib::StringList("2005-06-07"));
        properties.insert("TRACKNUMBER", TagLib::StringList("3/12"));
        file.ID3v2Tag(true)->setProperties(properties);
        // StripOthers leaves ID3v2 as the only tag, so an ID3v1 tag in the copy can only come from
        // the retagging. The version is named so that the source really is ID3v2.4.
        ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v4));
    }
    ASSERT_EQ(ReadWholeFile(song).substr(0, 4), std::string("ID3\x04", 4));
    // 300 is the cover's largest side, false asks for more than ID3v1 alone, and the last true
    // marks the settings as retagging.
    media::Mp3Settings settings = media::Mp3Settings::For(0, 320, 48000, 300, false, true);
    std::string reason;
    ASSERT_EQ(CopyRetagged(song, temp / "copy.mp3", settings, reason), 0) << reason;

    const std::string copy = ReadWholeFile(temp / "copy.mp3");
    EXPECT_EQ(copy.substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_NE(copy.find("TYER"), std::string::npos);
    EXPECT_EQ(AudioFramesOf(temp / "copy.mp3"), AudioFramesOf(song));
    std::vector<std::string> frames = FramesOf(temp / "copy.mp3");
    // Sorted because the order of frames in a tag carries no meaning here; the expected text below
    // is in alphabetical order.
    std::sort(frames.begin(), frames.end());
    // The full date comes back although ID3v2.3 has no frame for it: the year and the day are
    // stored apart and TagLib joins them.
    EXPECT_EQ(Joined(frames), "APIC=image/jpeg front\nTDRC=2005-06-07\nTIT2=Road Song\nTPE1=The Band\nTRCK=3/12\n");
    const ReadBackSong read = ReadSong(temp / "copy.mp3");
    EXPECT_EQ(read.coverWidth, 300);
    EXPECT_EQ(read.coverBytes.find("\xff\xc2"), std::string::npos); // no progressive frame
    TagLib::MPEG::File copied(std::string(temp / "copy.mp3").c_str(), false);
    ASSERT_TRUE(copied.hasID3v1Tag());
    EXPECT_EQ(copied.ID3v1Tag()->title(), "Road Song");

    // A cover size of 0 and ID3v1 alone: the same song, still with its ID3v2.4 tag and cover, must
    // now lose both and keep its audio.
    settings = media::Mp3Settings::For(0, 320, 48000, 0, true, true);
    ASSERT_EQ(CopyRetagged(song, temp / "old.mp3", settings, reason), 0) << reason;
    // The copy must not begin with an ID3v2 header, so the head adds none and the source's own tag
    // is not carried along with the audio.
    EXPECT_NE(ReadWholeFile(temp / "old.mp3").substr(0, 3), "ID3");
    EXPECT_EQ(AudioFramesOf(temp / "old.mp3"), AudioFramesOf(song));
    TagLib::MPEG::File old(std::string(temp / "old.mp3").c_str(), false);
    EXPECT_TRUE(old.hasID3v1Tag());
}

} // namespace
