/*
 * Keeps the command line's options in one table that serves both parsing and the help text.
 * HeadlessOptions::Parse gets an entry through Find and calls its setter, which writes into the
 * options at hand and, where the option takes a value, tells whether that value is acceptable.
 * HelpText walks the same table group by group and wraps each text to the line width. Setters
 * judge a value on its own; clashes between options are left to HeadlessOptions::Consistent, which
 * runs once all arguments are read.
 */
#include "OptionTable.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <iterator>
#include <map>
#include <optional>

#include "disc/AudioCdLayout.h"
#include "disc/DiscSize.h"
#include "media/Mp3Settings.h"
#include "playlist/PathMap.h"

namespace {

// The same range stands in words in the help and the hint of '--split', so a change here has to be
// made there too.
constexpr int kMinSubdirs = 1;
constexpr int kMaxSubdirs = 1000;

// Where the option's text begins on its line, and how wide a line may be.
constexpr size_t kTextColumn = 22;
// AppendWrapped leaves the last column free, so wrapped lines have at most 79 characters; behind
// the text column of 22 that leaves 57 for the words.
constexpr size_t kLineWidth = 80;

// The names are matched exactly, in lower case. They are repeated in the help and hint texts of
// their options, which do not follow a change of these maps by themselves.
const std::map<std::string, int> kRenumberMethods = {{"none", 0}, {"prefix", 1}, {"replace", 2}, {"smart", 3}};
// HeadlessOptions::Consistent compares the loudness with the bare number 1 to refuse tags on an
// Audio CD, so 'tags' has to keep that number.
const std::map<std::string, int> kLoudnessModes = {{"off", 0}, {"tags", 1}, {"even", 2}};

// Reads a whole decimal number within the limits, and gives nothing for anything else, so that the
// setter of '--split' can pass the refusal on.
std::optional<int> ParseSubdirCount(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character that is no digit and still reports success, so the
    // end has to be checked as well: '12x' yields 12 with the end at 'x' and is refused. An empty
    // text and a number too large for an int come back as errors, and 0, -3 and 1001 fail the
    // range.
    if (error != std::errc() || end != text.data() + text.size() || value < kMinSubdirs || value > kMaxSubdirs) {
        return std::nullopt;
    }
    return value;
}

// "vbr" (0), or one of the bitrates that MPEG-1 layer III frames can have.
std::optional<int> ParseBitrate(const std::string& text)
{
    // Handled before the number is read, since 0 marks variable bitrate in the options. The match
    // is exact: 'VBR' goes on to from_chars and is refused there.
    if (text == "vbr") {
        return 0;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the text and also be in the list of bitrates: '192k' fails on its
    // end, and 100 because it is not among the rates. The hint of '--bitrate' spells the list out
    // and must agree with it.
    if (error != std::errc() || end != text.data() + text.size()
        || std::ranges::find(media::Mp3Settings::kBitrates, value) == std::end(media::Mp3Settings::kBitrates)) {
        return std::nullopt;
    }
    return value;
}

// The number that names stands for value with, into setting; false for a name not among them.
bool Named(const std::map<std::string, int>& names, const std::string& value, std::optional<int>& setting)
{
    // find is used rather than operator[], which would not compile on a const map and on another
    // would add the unknown name.
    const auto found = names.find(value);
    if (found == names.end()) {
        return false;
    }
    // Reached only for a known name, so a refused value leaves the setting as it was.
    setting = found->second;
    return true;
}

// Makes an entry for an option without a value. The null setValue is what makes Parse refuse
// '--clean=1', and the hint can stay empty because Parse reads it only for options that take a
// value.
constexpr OptionEntry Flag(
    std::string_view name, std::string_view help, OptionEntry::Group group, void (*set)(HeadlessOptions&))
{
    return {name, {}, help, {}, group, set, nullptr};
}

// Makes an entry for an option with a value. Its setFlag is null, so Parse passes over the flag
// branch and goes on to fetch the value. The argument is the placeholder shown in the help, and
// the hint completes the error messages 'needs a value:' and 'it takes'.
constexpr OptionEntry Valued(std::string_view name, std::string_view argument, std::string_view help,
    std::string_view hint, OptionEntry::Group group, bool (*set)(HeadlessOptions&, const std::string&))
{
    return {name, argument, help, hint, group, nullptr, set};
}

// Within a group, the order here is the order in the help. The names must differ, since Find
// returns the first match. The setters are lambdas without captures, as only those convert to the
// plain function pointers of an entry. They may write the field before they judge the value,
// because Parse drops the whole result when one returns false.
const OptionEntry kOptions[] = {
    Valued("--target", "DIR", "copy into DIR", "a folder", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // An empty text in targetDir means the folder named after the playlist, which is what
            // '--playlist-dir' stores. So '--target=' has to be refused, or it would silently
            // choose that folder.
            o.targetDir = v;
            return !v.empty();
        }),
    Flag("--playlist-dir", "copy into a folder named after the playlist, beside it", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.targetDir = std::string(); }),
    Valued("--renumber", "METHOD", "none, prefix, replace or smart", "none, prefix, replace or smart",
        OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) { return Named(kRenumberMethods, v, o.renumberMethod); }),
    Valued("--split", "N", "spread the copies over N numbered subfolders (1 to 1000)",
        "a number of subfolders from 1 to 1000", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // Giving a count also turns splitting on. '--no-split' clears only the switch, so
            // after '--split 20 --no-split' the count 20 is still there but splitting is off.
            o.subdirCount = ParseSubdirCount(v);
            o.splitIntoSubdirs = true;
            return o.subdirCount.has_value();
        }),
    Flag("--no-split", "copy everything into one folder", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.splitIntoSubdirs = false; }),
    Flag("--clean", "erase an existing output folder without asking, when it holds only what Zobrel made there",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.cleanTargetDir = true; }),
    Flag("--no-clean", "ask before erasing an existing output folder", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.cleanTargetDir = false; }),
    Flag("--update",
        "keep the copies of unchanged songs in the output folder, copy only new and changed songs and remove what the "
        "playlist dropped",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.updateTarget = true; }),
    Flag("--no-update", "make the output folder afresh", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.updateTarget = false; }),
    Flag("--write-playlist", "write a playlist of the copies (.m3u) into the output folder",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.writePlaylist = true; }),
    Flag("--no-write-playlist", "write none", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.writePlaylist = false; }),
    Flag("--ignore-missing", "go on without asking when songs are missing", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.ignoreMissing = true; }),
    Flag("--ask-missing", "ask before going on without missing songs", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.ignoreMissing = false; }),
    Flag("--mp3-only", "take only songs whose names end in mp3 (with --convert: only audio)",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.ignoreNonMp3 = true; }),
    Flag("--all-files", "take every song of the playlist", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.ignoreNonMp3 = false; }),
    Flag("--convert",
        "make MP3 copies of songs in other audio formats (FLAC, Ogg, Opus, AAC, WAV, ...); MP3 songs are copied as "
        "they are",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.convertToMp3 = true; }),
    Flag("--no-convert", "copy every song as it is", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.convertToMp3 = false; }),
    Valued("--bitrate", "KBPS",
        "convert at a constant bitrate (e.g. 192) for old players; 'vbr' for variable bitrate of quality 2 (about 190 "
        "kbps)",
        "vbr or an MP3 bitrate in kbps: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320",
        OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // A valid 'vbr' gives an optional that holds 0, so success is told by has_value and
            // not by the number, which would make 'vbr' look like a failure.
            o.mp3Bitrate = ParseBitrate(v);
            return o.mp3Bitrate.has_value();
        }),
    Valued("--loudness", "MODE",
        "off: songs keep their level; tags: MP3 copies get ReplayGain 2.0 tags (track and album, the playlist as the "
        "album); even: every song brought to -18 LUFS in the copy itself, for players that read no tags (converted "
        "songs before encoding, MP3s in 1.5 dB steps of their frames' gain), true peaks kept below -1 dBTP",
        "off, tags or even", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) { return Named(kLoudnessModes, v, o.loudness); }),
    Flag("--image",
        "write a disc image instead of the output folder: for the folder Road, Road.iso beside it (ISO 9660 with "
        "Joliet and Rock Ridge, the songs in playlist order on the disc)",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.writeImage = true; }),
    Flag("--no-image", "write the output folder", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.writeImage = false; }),
    Valued("--disc", "SIZE",
        "with images, split the playlist over as many discs as it needs, in playlist order: cd (80 min), dvd, bd or a "
        "size such as 700M (MiB); the images are named 'Road (1 of 3).iso' and so on",
        "cd, dvd, bd or a size such as 700M; for an Audio CD, its minutes such as 74", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // Kept as text, because '74' is a length in minutes for an Audio CD while '700M' is a
            // size for an image, and '--audio-cd' may still follow on the command line. Here it is
            // enough that one of the two readings succeeds.
            o.disc = v;
            return DiscSize::Parse(v).has_value() || AudioCdLayout::DiscMinutes(v).has_value();
        }),
    Flag("--no-disc",
        "one image, or one Audio CD as long as it holds (a stored disc size cleared); a disc size makes no image on "
        "its own",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.disc = std::string(); }),
    Flag("--audio-cd",
        "write an Audio CD instead of the output folder: for the folder Road, Road.cue with Road.bin (CD-DA, every "
        "song decoded to 44.1 kHz 16-bit stereo, one track a song in playlist order) and Road.cdt (its CD-TEXT: titles "
        "and performers); with --disc MINUTES (80 as it comes, or 74) split over discs as 'Road (1 of 2).cue'",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.audioCd = true; }),
    Flag("--no-audio-cd", "write no Audio CD", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.audioCd = false; }),
    Valued("--gap", "SECONDS",
        "silence between an Audio CD's tracks: 2 (as it comes) or 0 (live albums and mixes: the songs follow each "
        "other sample for sample)",
        "0 or 2 (seconds of silence between an Audio CD's tracks)", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // The text itself is compared, so '02' and '2.0' are refused like '1'. The -1 only
            // carries the refusal to the next line; Parse then returns nothing, so it does not
            // reach a caller.
            o.gap = v == "0" ? 0 : v == "2" ? 2 : -1;
            return *o.gap >= 0;
        }),
    Flag("--burn",
        "burn the images (with --image) onto a blank disc, read each back and compare it, and open the tray for the "
        "next; with --audio-cd, each Audio CD in one go with its CD-TEXT; given discs made earlier (Road.iso, or "
        "Road.cue of a raw image) in place of playlists, burns them as they are, in order",
        OptionEntry::Group::kSetting, [](HeadlessOptions& o) { o.burn = true; }),
    Valued("--drive", "DRIVE",
        "the drive to burn on: /dev/sr0, or stdio:FILE for a file; without it, the first drive found",
        "a drive to burn on, such as /dev/sr0 (or stdio:FILE for a file)", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // Only an empty name is refused here; whether such a drive exists is not looked into
            // while parsing.
            o.burnDrive = v;
            return !v.empty();
        }),
    Valued("--player", "NAME",
        "make the copies for a player: any (no limits), stick (a car unit's FAT stick: 255 files a folder, names of 64 "
        "bytes, MP3 only, ID3v2.3 and ID3v1), cd (an MP3 disc: names of 31 plain letters), old (8.3 names, ID3v1), or "
        "a profile of your own ('player profiles' in the settings)",
        "a player profile: any, stick, cd, old, or one of your own", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // The name is not compared with the known profiles here, since it may be one of the
            // user's own. A misspelt name therefore passes the parsing.
            o.player = v;
            return !v.empty();
        }),
    Flag("--verify", "read every copy back from the disk and compare it with its song", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.verifyCopies = true; }),
    Flag("--no-verify", "trust the disk", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.verifyCopies = false; }),
    Valued("--map", "PREFIX=DIR",
        "find songs that the playlist puts under another system's folder (a Windows drive or share, or any absolute "
        "folder) in DIR, e.g. --map 'D:\\Music=/srv/music' or '/storage/emulated/0=/media/phone' (repeatable; the "
        "first '=/' splits)",
        "a folder that playlists name (a Windows drive or share, or another system's absolute "
        "folder), '=' and an absolute folder here, e.g. 'D:\\Music=/srv/music'",
        OptionEntry::Group::kSetting,
        [](HeadlessOptions& o, const std::string& v) {
            // The first '--map' creates the list and later ones add to it. '--no-map' puts an
            // empty list in place, which differs from no list at all: it counts as given. Order
            // matters, so '--map A=/a --no-map --map B=/b' keeps only the last mapping.
            if (!o.pathMap) {
                o.pathMap.emplace();
            }
            o.pathMap->push_back(v);
            // The mapping is parsed only to check it, and the text is stored as typed.
            return CPathMap::ParseMapping(v).has_value();
        }),
    Flag("--no-map", "no such mappings", OptionEntry::Group::kSetting,
        [](HeadlessOptions& o) { o.pathMap = std::vector<std::string>(); }),
    Valued("--sync", "DIR",
        "bring every playlist of the set kept in DIR (a stick of several playlists, each in a folder of its "
        "own) up to date; playlists given with it join the set",
        "a device's folder that holds a set of playlists", OptionEntry::Group::kOther,
        [](HeadlessOptions& o, const std::string& v) {
            o.sync = v;
            return !v.empty();
        }),
    Valued("--add-playlist", "FILE", "with --sync: the playlist joins the set (repeatable)", "a playlist file",
        OptionEntry::Group::kOther,
        [](HeadlessOptions& o, const std::string& v) {
            // Goes into the same list as the playlists given without an option, in the order of
            // the command line. A name that begins with '-' can be given this way too, since Parse
            // takes the next argument as the value without looking at it.
            o.playlists.push_back(v);
            return !v.empty();
        }),
    Valued("--remove-playlist", "NAME",
        "with --sync: the playlist of that name leaves the set, and its folder goes where it holds only what Zobrel "
        "made there (after asking; repeatable)",
        "the name of a playlist of the set", OptionEntry::Group::kOther,
        [](HeadlessOptions& o, const std::string& v) {
            // Collected rather than overwritten, so the option can be repeated. Consistent refuses
            // a list that is not empty when '--sync' is missing.
            o.removePlaylists.push_back(v);
            return !v.empty();
        }),
    Valued("--check", "DIR",
        "list what the player (--player) would miss or refuse on a stick or folder: full folders, long or refused "
        "names, songs that are no MP3, tags and covers it does not read, FAT folders out of name order",
        "a stick or folder", OptionEntry::Group::kOther,
        [](HeadlessOptions& o, const std::string& v) {
            o.check = v;
            return !v.empty();
        }),
    Flag("--repair",
        "with --check: put FAT folders in name order and rewrite the tags the player does not read (never deletes a "
        "file)",
        OptionEntry::Group::kOther, [](HeadlessOptions& o) { o.repair = true; }),
    Flag("--yes",
        "answer yes to every question (go on past missing songs, erase an output folder that holds what Zobrel did not "
        "make)",
        OptionEntry::Group::kOther, [](HeadlessOptions& o) { o.yes = true; }),
    Flag("--dry-run",
        "print what becomes of each song (copy, convert, keep, rename or remove, tab, the song's file, tab, its copy; "
        "with --loudness, tab, its loudness and gain); change nothing",
        OptionEntry::Group::kOther, [](HeadlessOptions& o) { o.dryRun = true; }),
    Flag("--save", "store the given settings; with no playlist, only that", OptionEntry::Group::kOther,
        [](HeadlessOptions& o) { o.save = true; }),
    Flag("--help", "show this text", OptionEntry::Group::kOther, [](HeadlessOptions& o) { o.help = true; }),
    Flag("--version", "show the version", OptionEntry::Group::kOther, [](HeadlessOptions& o) { o.version = true; }),
};

// The text wrapped into lines of kLineWidth, words kept whole, the first beginning at column
// and the others at indent.
void AppendWrapped(std::string_view text, size_t column, size_t indent, std::string& out)
{
    // Each round writes one line and removes it from the text. An empty text writes nothing, not
    // even a line feed.
    while (!text.empty()) {
        // Needs a column below kLineWidth, as the subtraction is unsigned and would wrap round to
        // a huge room. At column 22 the room is 57.
        const size_t room = kLineWidth - 1 - column;
        size_t cut = text.size();
        if (cut > room) {
            // Searches backwards from index room, so a blank right behind a word that just fits is
            // still found, and the line may be filled to its last usable column.
            cut = text.rfind(' ', room);
            // With no blank within the room, the first word is longer than the line. It is kept
            // whole and runs over the width, up to the next blank or, if there is none, to the end
            // of the text.
            cut = cut == std::string_view::npos || cut == 0 ? text.find(' ') : cut;
            cut = cut == std::string_view::npos ? text.size() : cut;
        }
        out.append(text.substr(0, cut)).push_back('\n');
        // Takes the blank at the cut away with the line, so the next one does not begin with it.
        // On the last line the cut is the text's size, and removing one more than that would be
        // undefined, hence the min.
        text.remove_prefix(std::min(text.size(), cut + 1));
        if (!text.empty()) {
            out.append(indent, ' ');
        }
        // Only the first line shares its row with something already written, such as an option's
        // name; from the second on, the indent decides the room.
        column = indent;
    }
}

} // namespace

namespace OptionTable {

// The span views the static table, so it stays valid as long as the program runs.
std::span<const OptionEntry> All()
{
    return kOptions;
}

// Finds an entry by its full name, dashes included; an abbreviation such as '--verif' gives null.
// The pointer leads into the static table, so the caller neither frees it nor has to copy the
// entry.
const OptionEntry* Find(std::string_view name)
{
    // The short form is only an alias in the lookup. It has no entry, so the help does not list
    // it.
    if (name == "-h") {
        name = "--help";
    }
    const auto found = std::ranges::find(kOptions, name, &OptionEntry::name);
    return found == std::end(kOptions) ? nullptr : &*found;
}

// Wraps a paragraph that starts at the left edge and has no indent, with up to 79 characters a
// line. The result ends with a line feed unless the paragraph is empty.
std::string Wrapped(std::string_view paragraph)
{
    std::string text;
    AppendWrapped(paragraph, 0, 0, text);
    return text;
}

std::string HelpText()
{
    std::string text;
    // The groups come in the order of this list. An entry whose group is not in it would be found
    // by Find but be absent from the help.
    for (const auto& [group, head] :
        {std::pair {OptionEntry::Group::kSetting, "Settings for this run only (--save stores them):"},
            std::pair {OptionEntry::Group::kOther, "Other options:"}}) {
        // The text is empty only before the first heading, so the blank line stands between the
        // groups and not at the top.
        text += text.empty() ? "" : "\n";
        text += head;
        text += '\n';
        for (const OptionEntry& option : kOptions) {
            if (option.group != group) {
                continue;
            }
            std::string line = "  ";
            line += option.name;
            if (!option.argument.empty()) {
                line += ' ';
                line += option.argument;
            }
            // A name too long for its column is followed by one blank.
            line.append(line.size() + 1 < kTextColumn ? kTextColumn - line.size() : 1, ' ');
            text += line;
            // The line's size is the column at which the text begins. '  --sync DIR' is padded
            // from 12 to 22 characters, while '  --remove-playlist NAME' has 24 and gets one
            // blank, so its first line begins at column 25 with room for 54 characters, and the
            // following ones return to column 22.
            AppendWrapped(option.help, line.size(), kTextColumn, text);
        }
    }
    return text;
}

} // namespace OptionTable
