#pragma once

#include <span>
#include <string>
#include <string_view>

#include "HeadlessOptions.h"

// One option of the headless front end: its name, the value it takes, what --help says of it, and
// what it sets. The parser and --help both read this table, so that no option is taken without
// being told of, nor told of without being taken.
struct OptionEntry
{
    enum class Group { kSetting, kOther }; // settings of a run (--save stores them), or the others

    std::string_view name;     // "--target"
    std::string_view argument; // what --help calls its value ("DIR"); empty for a flag
    std::string_view help;     // one sentence or more for --help, unwrapped
    std::string_view hint;     // what a value must be, for the usage error
    Group group;
    void (*setFlag)(HeadlessOptions& options);
    bool (*setValue)(HeadlessOptions& options, const std::string& value); // false: a bad value
};

namespace OptionTable {

// Every option, in the order --help lists them.
std::span<const OptionEntry> All();

// The option of that name ("-h" is "--help"); null for none.
const OptionEntry* Find(std::string_view name);

// A paragraph of --help, its words wrapped to fit 80 columns.
std::string Wrapped(std::string_view paragraph);

// The option lines of --help, group by group, each text wrapped to fit 80 columns beside its name.
std::string HelpText();

} // namespace OptionTable
