// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <cstdio>

namespace quarvel {

// The exit code CTest's SKIP_RETURN_CODE names for every test program (tests/CMakeLists.txt).
inline constexpr int kSkippedExitCode = 77;

// RUN_ALL_TESTS, except that a run with a skipped test and no failure ends with
// kSkippedExitCode: gtest's own exit code 0 would make CTest say "Passed" for tests that
// never ran.
inline int RunTests()
{
    const int result = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (result != 0 || run.skipped_test_count() == 0)
        return result;
    std::printf("%d of %d tests skipped: the program counts as skipped\n", run.skipped_test_count(),
                run.test_to_run_count());
    return kSkippedExitCode;
}

} // namespace quarvel
