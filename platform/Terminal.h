#pragma once

namespace platform {

// Whether standard input and standard error are a terminal: questions are asked and a counter
// line is redrawn only then.
bool StandardInputIsTerminal();
bool StandardErrorIsTerminal();

} // namespace platform
