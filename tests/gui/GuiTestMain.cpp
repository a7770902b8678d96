#include <cstdlib>
#include <gtest/gtest.h>

#include <QApplication>

#include "support/TestProfile.h"

// The real dialogs on Qt's offscreen platform, the settings in a temporary store.
int main(int argc, char** argv)
{
    TestProfile::UseTemporaryStore();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
