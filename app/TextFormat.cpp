#include "TextFormat.h"

namespace TextFormat {

std::string Size(unsigned long long bytes)
{
    if (bytes < 1000) {
        return std::to_string(bytes) + " bytes";
    }
    static constexpr const char* kUnits[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    double value = static_cast<double>(bytes) / 1000.0;
    size_t unit = 0;
    while (value >= 1000.0 && unit + 1 < std::size(kUnits)) {
        value /= 1000.0;
        ++unit;
    }
    return Format(std::string("%.1f %s"), value, std::string(kUnits[unit]));
}

} // namespace TextFormat
