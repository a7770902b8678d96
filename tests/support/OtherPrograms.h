#pragma once

#include <string>

// Programs that are not ours, which tests run to make songs and to read what the job made.
namespace OtherPrograms {

// What the command prints on its standard output (and, where it says so, its standard error);
// empty when the program is missing.
std::string Output(const std::string& command);

// Whether the program is installed.
bool Have(const std::string& program);

// The path quoted for the shell (a path without single quotes).
std::string Quoted(const std::string& path);

} // namespace OtherPrograms
