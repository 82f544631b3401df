#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds the program, and makes its Debian package
# build/quarvel_<version>_<arch>.deb (install it with: sudo apt install ./build/quarvel_*.deb).
# Warnings are not errors here: a compiler newer than ours must not stop a package build.
set -euo pipefail
cd "$(dirname "$0")"
./deps.sh --package
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_TESTS=OFF \
  -DQUARVEL_BENCH=OFF -DQUARVEL_WERROR=OFF >/dev/null
cmake --build build --target Quarvel Clock Sound program_assets hicolor_icons desktop_files
(cd build && cpack -G DEB)
