#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors, and runs every test through CTest.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh

# Fuzz targets need clang's libFuzzer: a tree of their own, run by the main tree's tests.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQUARVEL_FUZZ=ON >/dev/null
cmake --build build-fuzz --target fuzz_targets

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUARVEL_FUZZ_BIN_DIR="$PWD/build-fuzz/tests/fuzz" >/dev/null
cmake --build build

cd build
ctest --output-on-failure --timeout 600 "$@"
