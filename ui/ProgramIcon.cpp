/*
 * Builds the icon afresh on each call from two built-in images.
 */
#include "ProgramIcon.h"

QIcon ProgramIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/res/icon128-32.png"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/res/icon128-16.png"), QSize(16, 16));
    return icon;
}
