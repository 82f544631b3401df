#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what building and running need, builds the program, its modules and its data (no
# tests), and starts it.
set -euo pipefail
cd "$(dirname "$0")"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (set DISPLAY); Кварвел is a desktop program." >&2
  exit 1
fi
./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUARVEL_TESTS=OFF \
  -DQUARVEL_BENCH=OFF -DQUARVEL_WERROR=OFF >/dev/null
cmake --build build --target Quarvel Clock Sound program_assets hicolor_icons desktop_files
exec build/Quarvel/Quarvel
