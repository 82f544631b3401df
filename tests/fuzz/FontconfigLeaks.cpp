// SPDX-License-Identifier: GPL-3.0-or-later
// Now and then LeakSanitizer reports a block that fontconfig allocated while Qt looked up one of
// the arbitrary font families a fuzzed skin names (fontconfig keeps lookup results for the life
// of the process). Neither is our code to fix, so those reports do not stop the fuzzers.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
