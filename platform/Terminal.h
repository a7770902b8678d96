#pragma once

namespace platform {

// Whether standard input and standard error are a terminal: questions are asked and a counter
// line is redrawn only then.
bool StandardInputIsTerminal();

// The columns of the terminal on standard error; 0 when standard error is no terminal.
int StandardErrorTerminalWidth();

// Whether standard output and standard error are one and the same file, pipe or terminal (as with
// "2>&1"): what was written to one is read with the other.
bool StandardOutputIsStandardError();

} // namespace platform
