#pragma once

#include <cstdio>
#include <string>

// printf-style formatting of catalogue texts with ints and strings, into a string of any length.
namespace TextFormat {

namespace detail {
inline const char* Argument(const std::string& value)
{
    return value.c_str();
}
inline int Argument(int value)
{
    return value;
}
inline double Argument(double value)
{
    return value;
}
} // namespace detail

template <typename... Args>
std::string Format(const std::string& format, const Args&... args)
{
    const int length = std::snprintf(nullptr, 0, format.c_str(), detail::Argument(args)...);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<size_t>(length), '\0');
    std::snprintf(text.data(), text.size() + 1, format.c_str(), detail::Argument(args)...);
    return text;
}

// A size as people read it: "812 bytes", "4.2 kB", "712.4 MB", "3.1 GB" (units of 1000, as
// file managers and disk labels count them).
std::string Size(unsigned long long bytes);

// A time as a clock shows it: "1:05" for 65 seconds, "1:02:03" beyond an hour.
std::string Duration(double seconds);

} // namespace TextFormat
