#pragma once

#include <string>

// The settings store of the tests: the real store, pointed by the test main at a temporary folder.
namespace TestProfile {

// Points the store at a fresh temporary folder; called once, before any settings are read.
void UseTemporaryStore();

// Empties the store and drops every pinned value.
void Reset();

// Reset, then settings under which copies keep their names and go into one folder, so that a
// test can name the files it expects.
void ResetToPlainCopies();

// A value as it stands in the store, converted to text; empty when it is missing.
std::string Raw(const std::string& name);
bool Has(const std::string& name);
void StoreRaw(const std::string& name, const std::string& text);
void StoreRawInt(const std::string& name, int value);

} // namespace TestProfile
