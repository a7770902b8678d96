#pragma once

#include <functional>
#include <gtest/gtest.h>

// Root passes every permission check, so faults of permissions are played as the user "nobody":
// in a child process when the tests run as root, else right here. The body says whether what it
// saw was right, and writes what was wrong to standard error.
::testing::AssertionResult AsUnprivileged(const std::function<bool()>& body);

// Prints "what: got ..., expected ..." to standard error when the two differ.
bool Same(const char* what, const std::string& got, const std::string& expected);
