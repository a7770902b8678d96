/*
 * Turns the argument list into a HeadlessOptions, or into an error text and no result. Parse walks
 * the arguments from left to right, looks options up in OptionTable and lets the entry's setter
 * write the field, so of '--clean --no-clean' the later wins. Consistent then judges the finished
 * whole, since clashing options may come in either order, and may add the request for an image.
 */
#include "HeadlessOptions.h"

#include "OptionTable.h"

std::optional<HeadlessOptions> HeadlessOptions::Parse(const std::vector<std::string>& arguments, std::string& error)
{
    HeadlessOptions options;
    bool optionsEnded = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument must be caught before argument[0] is looked at. After '--', even
        // '-mix.m3u' is a playlist.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            options.playlists.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // Looked up with the whole argument, so '--yes=1' matches no flag; below, its name '--yes'
        // is found but has no setValue, and it ends as an unknown option.
        if (const OptionEntry* flag = OptionTable::Find(argument); flag != nullptr && flag->setFlag != nullptr) {
            flag->setFlag(options);
            continue;
        }
        const size_t equals = argument.find('=');
        const std::string name = argument.substr(0, equals);
        const OptionEntry* option = OptionTable::Find(name);
        if (option == nullptr || option->setValue == nullptr) {
            error = "unknown option '" + argument + "'";
            return std::nullopt;
        }
        std::string value;
        // Only the first '=' splits, so a value may hold more of them, as those of '--map' do.
        // Without one the next argument is taken whatever it looks like: '--target --yes' names a
        // folder '--yes'.
        if (equals != std::string::npos) {
            value = argument.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            value = arguments[++i];
        } else {
            error = "option '" + name + "' needs a value: " + std::string(option->hint);
            return std::nullopt;
        }
        if (!option->setValue(options, value)) {
            error = "bad value '" + value + "' for '" + name + "': it takes " + std::string(option->hint);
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
    // Comparing the optional with false holds only for a given '--no-audio-cd'; when neither
    // option was given, the gap passes.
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
    if (audioCd && options.loudness == 1) {
        error = "'--loudness tags' writes gain tags into MP3 copies, and '--audio-cd' makes no MP3: an Audio CD "
                "carries no tags of gain; give '--loudness even' to even out its tracks";
        return false;
    }
    if (!options.removePlaylists.empty() && !options.sync) {
        error = "'--remove-playlist' takes a playlist out of the set that '--sync DIR' syncs: give the device with "
                "'--sync'";
        return false;
    }
    if (options.sync && (options.writeImage.value_or(false) || audioCd)) {
        error = "'--sync' keeps folders of playlists on a device, which '"
            + std::string(audioCd ? "--audio-cd" : "--image") + "' leaves out";
        return false;
    }
    // '--no-disc' stores an empty size and so asks for nothing. A given '--no-image' stays as it
    // is, because writeImage then has a value; '--disc 700M' alone sets it to true.
    const bool asksForADisc = options.burn.value_or(false) || (options.disc && !options.disc->empty());
    if (asksForADisc && !audioCd && !options.writeImage) {
        options.writeImage = true;
    }
    return true;
}
