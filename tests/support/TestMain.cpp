#include <gtest/gtest.h>

#include "TestProfile.h"

int main(int argc, char** argv)
{
    TestProfile::UseTemporaryStore();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
