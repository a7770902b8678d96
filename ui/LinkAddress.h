#pragma once

#include <string>

// The text and the target of a hyperlink, and the opening of them.
class CLinkAddress
{
public:
    // Opens the target, or the text when there is no target, in the desktop's handler for web
    // addresses. Only an absolute http or https address is ever handed on, as an address and never
    // through a shell. False when nothing was opened.
    bool Open() const;

    std::string m_strText;   // the link text; filled from the control's text at a click when empty
    std::string m_strTarget; // the address to open; when empty, the text itself
};
