/*
 * Checks how the text of a b4s playlist becomes song paths, by the two ways the reader has: line
 * by line where the text is not well-formed XML, and as an XML document where it is. The table of
 * single lines mostly leaves its tags open, which forces the line rule and pins its byte-exact
 * results. The two tests after it give whole documents, so they go through XML parsing. Both reset
 * the profile before reading and again at the end, as settings are shared between tests.
 */
#include "playlist/B4sReader.h"

#include <gtest/gtest.h>

#include "support/CaseName.h"
#include "support/ReadPlaylist.h"

namespace {

using B4sLineRule = PlaylistLineTest<CB4sReader>;

// In a file that is no well-formed XML, a line with the entry marker names a song: the rest of the
// line less two bytes, with hexadecimal references decoded pass by pass from the start (written as
// UTF-8), then "&apos;", then "&amp;".
TEST_P(B4sLineRule, DecodesTheEntryPath)
{
    // Taken alone, the rows name_element and self_closed_tag_is_well_formed_xml are well-formed,
    // so they go by the XML way; every other row leaves a tag open or closes one never opened.
    ExpectTheRowsResult("Road.b4s");
}

// The two bytes cut are normally the closing quote and bracket, but they are cut unseen: a blank
// after the bracket leaves the quote in the path, and a second entry on the line stays part of the
// first path. Passes matter in "/&#x26;#x41;.mp3": the first gives "/&#x41;.mp3", the next
// "/A.mp3". "&amp;#x41;" stays as "&#x41;" because "&amp;" is decoded after the references are
// done. A number beyond Unicode becomes U+FFFD, and std::nullopt means that the line gives no
// song.
INSTANTIATE_TEST_SUITE_P(Cases, B4sLineRule,
    ::testing::Values(
        PlaylistLineCase {"plain_entry", R"(<entry Playstring="file:C:\Music\Song.mp3">)", "C:/Music/Song.mp3"},
        PlaylistLineCase {
            "indented_reference", R"(  <entry Playstring="file:C:\Music\Caf&#xE9;.mp3">)", "C:/Music/Caf\xC3\xA9.mp3"},
        PlaylistLineCase {
            "entities", R"(<entry Playstring="file:C:\Rock &amp; Roll\Don&apos;t.mp3">)", "C:/Rock & Roll/Don't.mp3"},
        PlaylistLineCase {
            "reference_without_semicolon", R"(<entry Playstring="file:C:\Music\A&#x41.mp3">)", std::nullopt},
        PlaylistLineCase {"name_element", "<Name>Song</Name>", std::nullopt},
        PlaylistLineCase {"end_tag", "</entry>", std::nullopt},
        PlaylistLineCase {"native_path", R"(<entry Playstring="file:/srv/music/a.mp3">)", "/srv/music/a.mp3"},
        PlaylistLineCase {"two_entries_on_a_line",
            R"(<entry Playstring="file:/a.mp3"><entry Playstring="file:/b.mp3">)",
            R"(/a.mp3"><entry Playstring="file:/b.mp3)"},
        PlaylistLineCase {"blank_after_bracket_keeps_quote", R"(<entry Playstring="file:/a.mp3"> )", R"(/a.mp3")"},
        PlaylistLineCase {"self_closed_tag_is_well_formed_xml", R"(<entry Playstring="file:/a.mp3"/>)", "/a.mp3"},
        PlaylistLineCase {
            "relative_path_completed", R"(<entry Playstring="file:Live\Song.mp3">)", "{dir}Live/Song.mp3"},
        PlaylistLineCase {"file_address", R"(<entry Playstring="file:///srv/a%20b.mp3">)", "/srv/a b.mp3"},
        PlaylistLineCase {"not_a_file_address", R"(<entry Playstring="http://radio.example/a.mp3">)", std::nullopt},
        PlaylistLineCase {"attribute_in_other_case", R"(<entry playstring="file:/a.mp3">)", std::nullopt},
        PlaylistLineCase {"reference_at_the_start", R"(<entry Playstring="file:&#x2F;a.mp3">)", "/a.mp3"},
        PlaylistLineCase {
            "decoded_ampersand_starts_a_reference", R"(<entry Playstring="file:/&#x26;#x41;.mp3">)", "/A.mp3"},
        PlaylistLineCase {"decoded_characters_join_the_text_after_them",
            R"(<entry Playstring="file:/&#x26;&#x23;x41;.mp3">)", "/A.mp3"},
        PlaylistLineCase {
            "decoded_ampersand_starts_an_entity", R"(<entry Playstring="file:/&#x26;apos;.mp3">)", "/'.mp3"},
        PlaylistLineCase {
            "amp_then_reference_text_stays", R"(<entry Playstring="file:/&amp;#x41;.mp3">)", "/&#x41;.mp3"},
        PlaylistLineCase {
            "reference_above_ff_as_utf8", R"(<entry Playstring="file:/&#x263A;.mp3">)", "/\xE2\x98\xBA.mp3"},
        PlaylistLineCase {
            "reference_beyond_unicode", R"(<entry Playstring="file:/&#x110000;.mp3">)", "/\xEF\xBF\xBD.mp3"},
        PlaylistLineCase {"empty_reference_removed", R"(<entry Playstring="file:/a&#x;b.mp3">)", "/ab.mp3"},
        PlaylistLineCase {"reference_without_digits_removed", R"(<entry Playstring="file:/a&#xZZ;b.mp3">)", "/ab.mp3"},
        PlaylistLineCase {"same_reference_twice", R"(<entry Playstring="file:/&#x41;&#x41;.mp3">)", "/AA.mp3"},
        PlaylistLineCase {"marker_and_two_bytes", R"(<entry Playstring="file:">)", std::nullopt},
        PlaylistLineCase {"marker_and_one_byte", R"(<entry Playstring="file:")", std::nullopt}),
    CaseName());

// A whole playlist gives its entries in order; the mp3 filter drops an empty path.
TEST(B4sReader, ReadsAWholePlaylist)
{
    TestProfile::Reset();
    TempFolder temp;
    // Well-formed despite the mixed quotes and CRLF line ends. The third entry has nothing after
    // "file:", so its path is empty.
    const std::string playlist = "<?xml version=\"1.0\" encoding='UTF-8' standalone=\"yes\"?>\r\n"
                                 "<playlist num_entries=\"3\" label=\"Road\">\r\n"
                                 "<entry Playstring=\"file:/m/b.mp3\">\r\n<Name>B</Name>\r\n<Length>200</Length>\r\n"
                                 "</entry>\r\n<entry Playstring=\"file:/m/a.mp3\">\r\n<Name>A</Name>\r\n</entry>\r\n"
                                 "<entry Playstring=\"file:\">\r\n</entry>\r\n</playlist>\r\n";
    // Two paths remain of the three announced by num_entries, and b before a shows that the order
    // is the file's, not the alphabet's.
    EXPECT_EQ(
        ReadPlaylist<CB4sReader>(temp, "x.b4s", playlist, true), (std::vector<std::string> {"/m/b.mp3", "/m/a.mp3"}));
    TestProfile::Reset();
}

// A well-formed file is read as XML, whatever its line layout: every entry's Playstring in
// document order, every reference and entity decoded as UTF-8, streams dropped.
TEST(B4sReader, ReadsWellFormedFilesAsXml)
{
    TestProfile::Reset();
    TempFolder temp;
    // The line rule would fail here: the last tag breaks between "entry" and its attribute, and
    // "&#233;", "&quot;" and "&lt;" are forms that it leaves undecoded.
    const std::string oneLine = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><WinampXML><playlist num_entries=\"4\">"
                                "<entry Playstring=\"file:/m/Caf&#233; &quot;Live&quot; &#x263A;.mp3\"><Name>A</Name>"
                                "</entry><entry Playstring=\"http://radio.example/a.mp3\"/>"
                                "<entry Playstring=\"file:Live\\b &lt;1&gt;.mp3\"/>"
                                "<entry\n  Playstring=\"file:///m/c%20d.mp3\"\n/></playlist></WinampXML>";
    // Three of four entries, the radio stream being dropped. 233 is E9 in hexadecimal, C3 A9 in
    // UTF-8; the relative path is completed with the playlist's folder.
    const std::vector<std::string> expected {
        "/m/Caf\xC3\xA9 \"Live\" \xE2\x98\xBA.mp3", temp / "Live/b <1>.mp3", "/m/c d.mp3"};
    EXPECT_EQ(ReadPlaylist<CB4sReader>(temp, "one.b4s", oneLine), expected);

    // The same document in UTF-16, as the XML reader reads any encoding that XML allows.
    std::string utf16 = "\xFF\xFE";
    // After the mark FF FE the low byte comes first, so "<" becomes 3C 00. A zero high byte is
    // right only because the text is all ASCII.
    for (const char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?><playlist>"
                                    "<entry Playstring=\"file:/m/a.mp3\"/></playlist>")) {
        utf16 += c;
        // Appended as a character, since the string literal "\0" would add nothing.
        utf16 += '\0';
    }
    // The entry is found with playlist as the root, as it was above inside WinampXML.
    EXPECT_EQ(ReadPlaylist<CB4sReader>(temp, "wide.b4s", utf16), (std::vector<std::string> {"/m/a.mp3"}));
    // Reached even when a comparison fails, because EXPECT_EQ, unlike ASSERT_EQ, does not leave
    // the test.
    TestProfile::Reset();
}

} // namespace
