#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds with warnings as errors, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh --tests

# The sources keep .clang-format's style: a file that strays fails the run before anything builds.
find src tests assets \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0 |
  xargs -0 clang-format --dry-run --Werror

# Fuzz targets need clang's libFuzzer: a tree of their own, run by the main tree's tests.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_WERROR=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUARVEL_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_targets

# The unit and GUI tests once more with AddressSanitizer (leaks included) and UBSan, in a tree of
# their own that builds only them. Any report ends the test with a failure.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUARVEL_SANITIZE=ON \
  -DQUARVEL_WERROR=ON >/dev/null
cmake --build build-asan --target sanitized_tests

# run.sh and package.sh leave the tests out of this tree and build it without warnings as errors;
# both come back here.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_TESTS=ON -DQUARVEL_BENCH=ON \
  -DQUARVEL_WERROR=ON \
  -DQUARVEL_FUZZ_BIN_DIR="$PWD/build-fuzz/tests/fuzz" >/dev/null
cmake --build build

# CTest in the current tree. A test that cannot run here shows as skipped; on CI (CI=true)
# every test must run, so a skipped one fails the run there.
run_ctest() {
  local log code=0
  log=$(mktemp)
  ctest --output-on-failure --timeout 600 "$@" | tee "$log" || code=$?
  if [[ ${CI:-} == true ]] && grep -q "tests did not run" "$log"; then
    echo "test.sh: tests were skipped on CI, where every test must run" >&2
    code=1
  fi
  rm -f "$log"
  return "$code"
}

sanitized=0
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest "$@") || sanitized=$?

# The last line is the main tree's summary; the run fails if either tree failed.
cd build
run_ctest "$@" || exit
exit "$sanitized"
