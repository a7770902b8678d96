#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Mp3Settings.h"

struct AVDictionary;

namespace media {

// The tags of a song as its MP3 gets them. Each field of the source (FFmpeg's tags of the
// container and of the audio stream, whatever the format called it) is mapped once, through one
// table, to the name that tag libraries and players share ("TITLE", "TRACKNUMBER",
// "MUSICBRAINZ_ALBUMID"); the tag is then written by TagLib, which puts each such field in its
// proper ID3 frame (comments in COMM, lyrics in USLT, the recording's MusicBrainz id in UFID).
class SongTags
{
public:
    // The fields of the container first, then those of the audio stream (where Ogg keeps them).
    static SongTags Of(const AVDictionary* container, const AVDictionary* stream);
    // The same of fields as a tag library names them ("TITLE", "TRACKNUMBER"), in their order.
    static SongTags OfFields(const std::vector<std::pair<std::string, std::string>>& fields);

    // The same of a WAV file, with the fields of its ID3 chunk, which FFmpeg leaves unread where
    // the file has an INFO list too (taggers write both).
    static SongTags OfWave(const std::string& path, const AVDictionary* container, const AVDictionary* stream);

    // The shared field names and their values, as mapped: what Id3v2 writes.
    const std::map<std::string, std::vector<std::string>>& Fields() const { return m_fields; }
    // A picture given as text (Ogg's old base64 "COVERART" comment), else empty.
    const std::string& CoverText() const { return m_coverText; }

    // The fields of the copy's level: its ReplayGain fields in place of the song's; where its
    // audio is raised or lowered, none of the song's, which its new level would make wrong.
    void SetLevel(const SongLevel& level);

    // The ID3v2.3 tag, with the front cover when one is given (a JPEG); empty when there is
    // nothing to write.
    std::string Id3v2(const std::string& jpegCover) const;
    // The 128 bytes of the ID3v1 tag that old players read, for a song with a title, an artist or
    // an album; else empty.
    std::string Id3v1() const;

    // TagLib fills some of its tables (the names of frames, of involved people) the first time
    // they are used, without a lock: filled once here, on one thread, before songs are tagged on
    // several at once.
    static void FillTagLibTables();

private:
    void Add(const std::string& key, const std::string& value);
    void JoinTotals();

    std::map<std::string, std::vector<std::string>> m_fields;
    std::string m_coverText;
};

} // namespace media
