// SPDX-License-Identifier: GPL-3.0-or-later
// Test entry for non-GUI tests: a QCoreApplication for timers and signals, no windows.
#include <QCoreApplication>

#include "RunTests.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return quarvel::RunTests();
}
