#include "HeadlessOptions.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <map>

#include "disc/AudioCdLayout.h"
#include "disc/DiscSize.h"
#include "media/Mp3Settings.h"
#include "playlist/PathMap.h"

namespace {

constexpr int kMinSubdirs = 1;
constexpr int kMaxSubdirs = 1000;

const std::map<std::string, int> kRenumberMethods = {{"none", 0}, {"prefix", 1}, {"replace", 2}, {"smart", 3}};
const std::map<std::string, int> kLoudnessModes = {{"off", 0}, {"tags", 1}, {"even", 2}};

std::optional<int> ParseSubdirCount(const std::string& text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < kMinSubdirs || value > kMaxSubdirs) {
        return std::nullopt;
    }
    return value;
}

// "vbr" (0), or one of the bitrates that MPEG-1 layer III frames can have.
std::optional<int> ParseBitrate(const std::string& text)
{
    if (text == "vbr") {
        return 0;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()
        || std::ranges::find(media::Mp3Settings::kBitrates, value) == std::end(media::Mp3Settings::kBitrates)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<HeadlessOptions> HeadlessOptions::Parse(const std::vector<std::string>& arguments, std::string& error)
{
    HeadlessOptions options;
    using Setter = std::function<void()>;
    const std::map<std::string, Setter> flags = {
        {"--playlist-dir", [&] { options.targetDir = std::string(); }},
        {"--no-split", [&] { options.splitIntoSubdirs = false; }},
        {"--clean", [&] { options.cleanTargetDir = true; }},
        {"--no-clean", [&] { options.cleanTargetDir = false; }},
        {"--ignore-missing", [&] { options.ignoreMissing = true; }},
        {"--ask-missing", [&] { options.ignoreMissing = false; }},
        {"--mp3-only", [&] { options.ignoreNonMp3 = true; }},
        {"--all-files", [&] { options.ignoreNonMp3 = false; }},
        {"--verify", [&] { options.verifyCopies = true; }},
        {"--no-verify", [&] { options.verifyCopies = false; }},
        {"--update", [&] { options.updateTarget = true; }},
        {"--no-update", [&] { options.updateTarget = false; }},
        {"--write-playlist", [&] { options.writePlaylist = true; }},
        {"--no-write-playlist", [&] { options.writePlaylist = false; }},
        {"--convert", [&] { options.convertToMp3 = true; }},
        {"--no-convert", [&] { options.convertToMp3 = false; }},
        {"--no-map", [&] { options.pathMap = std::vector<std::string>(); }},
        {"--yes", [&] { options.yes = true; }},
        {"--dry-run", [&] { options.dryRun = true; }},
        {"--save", [&] { options.save = true; }},
        {"--repair", [&] { options.repair = true; }},
        {"--image", [&] { options.writeImage = true; }},
        {"--burn", [&] { options.burn = true; }},
        {"--no-image", [&] { options.writeImage = false; }},
        {"--no-disc", [&] { options.disc = std::string(); }},
        {"--audio-cd", [&] { options.audioCd = true; }},
        {"--no-audio-cd", [&] { options.audioCd = false; }},
        {"--help", [&] { options.help = true; }},
        {"-h", [&] { options.help = true; }},
        {"--version", [&] { options.version = true; }},
    };
    // Options that take a value; each returns false when the value is bad.
    using ValueSetter = std::function<bool(const std::string&)>;
    const std::map<std::string, ValueSetter> valued = {
        {"--target",
            [&](const std::string& value) {
                options.targetDir = value;
                return !value.empty();
            }},
        {"--renumber",
            [&](const std::string& value) {
                const auto found = kRenumberMethods.find(value);
                if (found != kRenumberMethods.end()) {
                    options.renumberMethod = found->second;
                }
                return found != kRenumberMethods.end();
            }},
        {"--map",
            [&](const std::string& value) {
                if (!options.pathMap) {
                    options.pathMap.emplace();
                }
                options.pathMap->push_back(value);
                return CPathMap::ParseMapping(value).has_value();
            }},
        {"--bitrate",
            [&](const std::string& value) {
                options.mp3Bitrate = ParseBitrate(value);
                return options.mp3Bitrate.has_value();
            }},
        {"--loudness",
            [&](const std::string& value) {
                const auto found = kLoudnessModes.find(value);
                if (found != kLoudnessModes.end()) {
                    options.loudness = found->second;
                }
                return found != kLoudnessModes.end();
            }},
        {"--drive",
            [&](const std::string& value) {
                options.burnDrive = value;
                return !value.empty();
            }},
        {"--disc",
            [&](const std::string& value) {
                options.disc = value;
                return DiscSize::Parse(value).has_value() || AudioCdLayout::DiscMinutes(value).has_value();
            }},
        {"--gap",
            [&](const std::string& value) {
                options.gap = value == "0" ? 0 : value == "2" ? 2 : -1;
                return *options.gap >= 0;
            }},
        {"--check",
            [&](const std::string& value) {
                options.check = value;
                return !value.empty();
            }},
        {"--player",
            [&](const std::string& value) {
                options.player = value;
                return !value.empty();
            }},
        {"--split",
            [&](const std::string& value) {
                options.subdirCount = ParseSubdirCount(value);
                options.splitIntoSubdirs = true;
                return options.subdirCount.has_value();
            }},
    };
    const std::map<std::string, std::string> valueHints = {
        {"--target", "a folder"},
        {"--renumber", "none, prefix, replace or smart"},
        {"--split", "a number of subfolders from 1 to 1000"},
        {"--player", "a player profile: any, stick, cd, old, or one of your own"},
        {"--check", "a stick or folder"},
        {"--disc", "cd, dvd, bd or a size such as 700M; for an Audio CD, its minutes such as 74"},
        {"--gap", "0 or 2 (seconds of silence between an Audio CD's tracks)"},
        {"--loudness", "off, tags or even"},
        {"--drive", "a drive to burn on, such as /dev/sr0 (or stdio:FILE for a file)"},
        {"--bitrate", "vbr or an MP3 bitrate in kbps: 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256 or 320"},
        {"--map",
            "a folder that playlists name (a Windows drive or share, or another system's absolute "
            "folder), '=' and an absolute folder here, e.g. 'D:\\Music=/srv/music'"},
    };

    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.playlists.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (const auto flag = flags.find(argument); flag != flags.end()) {
            flag->second();
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const auto option = valued.find(name);
        if (option == valued.end()) {
            error = "unknown option '" + argument + "'";
            return std::nullopt;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            error = "option '" + name + "' needs a value: " + valueHints.at(name);
            return std::nullopt;
        }
        if (!option->second(value)) {
            error = "bad value '" + value + "' for '" + name + "': it takes " + valueHints.at(name);
            return std::nullopt;
        }
    }
    if (!Consistent(options, error)) {
        return std::nullopt;
    }
    return options;
}

// Options that contradict each other on one command line are a mistake in the command, named with
// both; a disc size or a burn given without a disc of either kind asks for an image.
bool HeadlessOptions::Consistent(HeadlessOptions& options, std::string& error)
{
    const bool audioCd = options.audioCd.value_or(false);
    if (audioCd && options.writeImage.value_or(false)) {
        error = "'--audio-cd' and '--image' exclude each other: an Audio CD is no data disc";
        return false;
    }
    if (options.gap && (options.audioCd == false || options.writeImage.value_or(false))) {
        error = "'--gap' is for an Audio CD, which '"
            + std::string(options.audioCd == false ? "--no-audio-cd" : "--image") + "' leaves out";
        return false;
    }
    if (options.burn.value_or(false) && !audioCd && options.writeImage == false) {
        error = "'--burn' burns a disc, which '--no-image' leaves out: give '--image' or '--audio-cd'";
        return false;
    }
    if (options.repair && !options.check) {
        error = "'--repair' repairs what '--check DIR' checks: give the folder with '--check'";
        return false;
    }
    const bool asksForADisc = options.burn.value_or(false) || (options.disc && !options.disc->empty());
    if (asksForADisc && !audioCd && !options.writeImage) {
        options.writeImage = true;
    }
    return true;
}
