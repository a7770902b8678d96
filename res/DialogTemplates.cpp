// The program's dialog templates: captions, controls, ids, tab order and positions in dialog units.

#include <stdexcept>
#include <string>

#include "ui/DialogTemplate.h"

namespace {

// Keeps the layouts of the dialogs in one constant table and hands out a single entry by its id,
// so callers share the table's own entries and cannot change them. Rows are filled by position, a
// rectangle being left, top, width and height: {173, 119, 50, 14} in the 230 x 140 dialog ends at
// 223 and 133, 7 units short of both edges. No field holds a tab position, so the order of a
// dialog's rows matters. Control ids other than -1 are unique within their dialog but not across
// dialogs: 1030 is a button in 102 and a check box in 130.
const DialogTemplate kTemplates[] = {
    {102, "Zobrel", 209, 145, true,
        {
            {1002, ControlKind::kStatic, "Static", {7, 7, 192, 70}, kSunken},
            {1003, ControlKind::kPushButton, "Read && Understood.", {132, 66, 70, 14}, kHidden | kTabStop},
            {1034, ControlKind::kPushButton, "Details...", {78, 66, 50, 14}, kHidden | kTabStop},
            {1, ControlKind::kDefPushButton, "Leave. Now.", {149, 103, 50, 14}, kTabStop},
            {1000, ControlKind::kPushButton, "Options...", {7, 103, 50, 14}, kTabStop},
            {1001, ControlKind::kPushButton, "Output Directory...", {7, 82, 84, 14}, kTabStop},
            {1015, ControlKind::kPushButton, "Use Playlist Directory", {115, 82, 84, 14}, kTabStop},
            {-1, ControlKind::kStatic, "c.2004.", {62, 106, 36, 8}, kRightAligned},
            {1021, ControlKind::kStatic, "Ostrowane", {100, 106, 32, 8}, kNoStyle},
            {1030, ControlKind::kPushButton, "Open Playlist...", {7, 124, 84, 14}, kTabStop},
            {1045, ControlKind::kPushButton, "Sync", {115, 124, 84, 14}, kHidden | kTabStop},
            {1032, ControlKind::kStatic, "", {7, 124, 136, 14}, kHidden},
            {1031, ControlKind::kPushButton, "Stop", {149, 124, 50, 14}, kHidden | kTabStop},
        }},
    {129, "Zobrel: Mssing Files", 230, 186, true,
        {
            {1, ControlKind::kDefPushButton, "Ah, umm, OK", {7, 109, 50, 14}, kTabStop},
            {2, ControlKind::kPushButton, "Cancel", {7, 137, 50, 14}, kTabStop},
            {-1, ControlKind::kStatic,
                "Dear Madam, dear Sir,\nwe have a problem: on your playlist there are files that cannot be found at "
                "this point in time. Here's a list:",
                {7, 7, 216, 25}, kGroup},
            {1004, ControlKind::kEdit, "", {7, 37, 216, 55}, kTabStop | kMultiLine | kReadOnly | kVScroll | kBorder},
            {-1, ControlKind::kStatic, "You, dear Madam or Sir, have a choice now:", {7, 96, 142, 8}, kGroup},
            {-1, ControlKind::kStatic,
                "Proceed as if those files we're not on the playlist from the beginning, that means pretending and "
                "lying.",
                {65, 109, 158, 25}, kGroup},
            {-1, ControlKind::kStatic,
                "Stop working immediately on this task. You will go the honorable way of finding those files and "
                "putting them where they belong or go find a playlist that is wonderfully complete and sexy and "
                "beautiful.",
                {65, 137, 158, 42}, kGroup},
        }},
    {133, "Zobrel: Failed Songs", 230, 140, true,
        {
            {1, ControlKind::kDefPushButton, "Ah, umm, OK", {173, 119, 50, 14}, kTabStop},
            {-1, ControlKind::kStatic,
                "Dear Madam, dear Sir,\nthese songs of your playlist could not be copied. Here's a list, each with "
                "the reason:",
                {7, 7, 216, 25}, kGroup},
            {1035, ControlKind::kEdit, "", {7, 37, 216, 75}, kTabStop | kMultiLine | kReadOnly | kVScroll | kBorder},
        }},
    {130, "Zobrel: Options", 439, 257, false,
        {
            {1, ControlKind::kDefPushButton, "OK", {382, 236, 50, 14}, kTabStop},
            {1026, ControlKind::kPushButton, "Song Folders...", {7, 236, 70, 14}, kTabStop},
            {1028, ControlKind::kPushButton, "Check Folder...", {82, 236, 70, 14}, kTabStop},
            {-1, ControlKind::kGroupBox, "Subdirectories", {7, 98, 209, 45}, kNoStyle},
            {1006, ControlKind::kCheckBox, "Split files into subdirectories", {14, 109, 193, 10}, kTabStop},
            {-1, ControlKind::kGroupBox, "General Options", {7, 7, 209, 84}, kNoStyle},
            {1007, ControlKind::kCheckBox, "Clean target directory", {14, 18, 190, 10}, kTabStop},
            {1008, ControlKind::kCheckBox, "Ignore missing files", {14, 32, 193, 10}, kTabStop},
            {1009, ControlKind::kEdit, "", {26, 124, 29, 14}, kTabStop | kReadOnly | kNumber | kBorder},
            {1010, ControlKind::kUpDown, "Spin1", {47, 127, 21, 14}, kNoStyle},
            {-1, ControlKind::kGroupBox, "Renumber Method", {7, 151, 209, 77}, kNoStyle},
            {1011, ControlKind::kRadioButton, "none", {13, 164, 32, 10}, kGroup},
            {1012, ControlKind::kRadioButton, "add prefix", {13, 179, 47, 10}, kNoStyle},
            {1013, ControlKind::kRadioButton, "replace", {13, 195, 39, 10}, kNoStyle},
            {1014, ControlKind::kRadioButton, "smart add/replace", {13, 211, 73, 10}, kNoStyle},
            {1020, ControlKind::kCheckBox, "Ignore files that don't have the extension '.mp3'", {14, 46, 193, 10},
                kTabStop},
            {1025, ControlKind::kCheckBox, "Convert other audio to MP3 (FLAC, Ogg, AAC, WAV, ...)", {14, 60, 193, 10},
                kTabStop},
            {1037, ControlKind::kStatic, "Bitrate of the MP3s:", {26, 77, 72, 8}, kNoStyle},
            {1036, ControlKind::kComboBox, "", {100, 74, 108, 14}, kTabStop},
            {-1, ControlKind::kGroupBox, "Output Folder", {223, 7, 209, 130}, kNoStyle},
            {1023, ControlKind::kCheckBox, "Update: keep the copies of unchanged songs", {230, 18, 193, 10}, kTabStop},
            {1024, ControlKind::kCheckBox, "Write a playlist of the copies (.m3u)", {230, 32, 193, 10}, kTabStop},
            {1022, ControlKind::kCheckBox, "Read every copy back from the disk and compare it", {230, 46, 193, 10},
                kTabStop},
            {1029, ControlKind::kCheckBox, "Write a disc image (.iso) instead of the folder", {230, 60, 193, 10},
                kTabStop},
            {1038, ControlKind::kStatic, "Disc size:", {242, 77, 70, 8}, kNoStyle},
            {1039, ControlKind::kComboBox, "", {316, 74, 108, 14}, kTabStop},
            {1048, ControlKind::kStatic, "", {242, 90, 182, 8}, kNoStyle},
            {1030, ControlKind::kCheckBox, "Burn them in:", {242, 105, 72, 10}, kTabStop},
            {1040, ControlKind::kComboBox, "", {316, 103, 108, 14}, kTabStop},
            {1043, ControlKind::kCheckBox, "Make an Audio CD instead of files", {230, 121, 134, 10}, kTabStop},
            {1047, ControlKind::kComboBox, "", {366, 119, 58, 14}, kTabStop},
            {-1, ControlKind::kGroupBox, "Player", {223, 144, 209, 64}, kNoStyle},
            {1033, ControlKind::kStatic, "Make the copies for:", {230, 158, 72, 8}, kNoStyle},
            {1027, ControlKind::kComboBox, "", {304, 155, 120, 14}, kTabStop},
            {1044, ControlKind::kStatic, "", {230, 172, 194, 8}, kNoStyle},
            {1042, ControlKind::kStatic, "Loudness:", {230, 190, 40, 8}, kNoStyle},
            {1041, ControlKind::kComboBox, "", {272, 187, 152, 14}, kTabStop},
        }},
    {135, "Zobrel: Sync the Set?", 252, 150, false,
        {
            {1018, ControlKind::kStatic, "", {7, 7, 238, 96}, kGroup},
            {1046, ControlKind::kStatic, "", {7, 108, 238, 12}, kNoStyle},
            {1016, ControlKind::kDefPushButton, "Yes", {7, 129, 50, 14}, kTabStop},
            {1017, ControlKind::kPushButton, "No", {195, 129, 50, 14}, kTabStop},
        }},
    {132, "Zobrel: Yes or No?", 252, 86, false,
        {
            {1018, ControlKind::kStatic,
                "a long long long long long long long long long long long long long long long long long long long "
                "long long long long long long long long long long long long long text",
                {7, 7, 238, 46}, kGroup | kCentred},
            {1016, ControlKind::kDefPushButton, "Yes", {7, 65, 50, 14}, kTabStop},
            {1017, ControlKind::kPushButton, "No", {195, 65, 50, 14}, kTabStop},
        }},
};

} // namespace

// Returns a reference into the table, not a copy, so the result needs no freeing, stays valid
// after the call and is the same object whenever the same id is asked for. The id is that of a
// dialog, never of a control: 1018 occurs in two dialogs as a control, yet asking for it here ends
// in the exception. Callers get either a complete template or an exception, so there is no empty
// result to test for.
const DialogTemplate& FindDialogTemplate(int id)
{
    // The entries are not sorted by id (102, 129, 133, 130, 135, 132), so they are compared one
    // after the other and a binary search would miss some. For 130 the ids 102, 129 and 133 are
    // passed over and the fourth entry is returned. The first match ends the search, so a second
    // entry with an id already in the table would never be found. The loop variable has to stay a
    // reference: with a copy, the function would return a reference to a local object that is gone
    // once it returns.
    for (const DialogTemplate& dialog : kTemplates) {
        if (dialog.id == id) {
            return dialog;
        }
    }
    // Reached when the whole table was compared without a match, which goes for zero and negative
    // ids as well. A reference cannot stand for "nothing found", hence the exception; the id is
    // put into its text so that the message tells which dialog was asked for, e.g. "no dialog
    // template 131" for 131, which has no entry here. The type derives from std::logic_error and
    // so from std::exception, and a handler for either of these catches it too.
    throw std::out_of_range("no dialog template " + std::to_string(id));
}
