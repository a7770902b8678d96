#include "BurnLibrary.h"

#include <libburn/libburn.h>

// libburn declares its C interface in a namespace of its own for C++.
using namespace burn;

namespace BurnLibrary {

bool Ready()
{
    static const bool ready = [] {
        if (burn_initialize() != 1) {
            return false;
        }
        char never[] = "NEVER";
        char prefix[] = "zobrel: ";
        burn_msgs_set_severities(never, never, prefix);
        return true;
    }();
    return ready;
}

} // namespace BurnLibrary
