#pragma once

#include <QIcon>

// Icon 128, the program's icon, in its two sizes: 32 by 32 and 16 by 16 pixels.
QIcon ProgramIcon();
