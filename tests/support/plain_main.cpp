// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for tests that need no Qt application object (they drive other processes).
#include "RunTests.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return quarvel::RunTests();
}
