#pragma once

#include <vector>

// A dialog as its resource describes it: caption, size and controls, with positions in dialog
// units (a quarter of the dialog font's average character width across, an eighth of its height
// down), so that the layout keeps its proportions at any font size.
enum class ControlKind {
    kStatic, // a text
    kPushButton,
    kDefPushButton, // the button that Enter presses
    kGroupBox,
    kCheckBox,    // an automatic check box
    kRadioButton, // an automatic radio button
    kEdit,
    kUpDown,   // arrows that step a number in the control before them
    kComboBox, // a drop-down list to choose from
};

// Styles that matter here, as flags.
enum ControlStyle : unsigned {
    kNoStyle = 0,
    kTabStop = 1u << 0,
    kGroup = 1u << 1,   // starts a group (radio buttons)
    kHidden = 1u << 2,  // created hidden
    kSunken = 1u << 3,  // a sunken border
    kCentred = 1u << 4, // text centred across
    kRightAligned = 1u << 5,
    kMultiLine = 1u << 6, // edit: several lines
    kReadOnly = 1u << 7,  // edit: not to be typed into
    kNumber = 1u << 8,    // edit: digits only
    kVScroll = 1u << 9,   // edit: a vertical scroll bar
    kBorder = 1u << 10,
};

struct DialogUnitRect
{
    int x;
    int y;
    int width;
    int height;
};

struct ControlTemplate
{
    int id; // -1 for texts that nobody addresses
    ControlKind kind;
    const char* caption; // "&&" shows as one "&"
    DialogUnitRect rect;
    unsigned style;
};

struct DialogTemplate
{
    int id;
    const char* caption;
    int width; // dialog units
    int height;
    bool hasSystemMenu;                    // a close box
    std::vector<ControlTemplate> controls; // template order, which is the tab order
};

// The dialog templates of the program's resources: 102, 129, 130, 132, 133 and 135. Throws for another id.
const DialogTemplate& FindDialogTemplate(int id);
