// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for widget tests: a QApplication on whatever platform the environment names
// (offscreen under CTest).
#include <QApplication>

#include "RunTests.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return quarvel::RunTests();
}
