#pragma once

#include <string>

// The text that tells, from the settings as they are stored now, where and how a dropped
// playlist's songs will be copied.
namespace Instructions {

// Reads a fresh settings record on every call, so that it always follows the stored settings.
std::string Compose();

} // namespace Instructions
