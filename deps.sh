#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages the project needs to build and run; with --package, also what
# building its Debian package needs; with --tests, also what only the tests, fuzzing and
# benchmarks need, which a desktop would rather not have (a second window manager, a compositor,
# compilers and validators). Idempotent and quiet when all is there.
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config
  # windows, D-Bus, images
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev fonts-dejavu-core
  # Qt's own dialog texts in Russian
  qt6-translations-l10n
  # the icon theme's scalable icon, drawn by the artwork generator
  qt6-svg-dev
  # sound and the mixer
  libsdl2-dev libsdl2-mixer-dev libsndfile1-dev libasound2-dev libfontconfig-dev
  # opening documents and addresses with the desktop's handler
  xdg-utils
  # X11 protocol: full-screen check, display power
  libxcb1-dev libxcb-dpms0-dev libxcb-ewmh-dev libxcb-randr0-dev libxcb-xfixes0-dev
  # the sound generator's MP3 encoder
  lame
  # iCalendar files: alarms exported to and imported from calendar programs
  libical-dev
  # the wake helper asks polkit over the system bus (libsystemd's sd-bus) who may wake the computer
  libsystemd-dev
)
# The Debian package: dpkg-shlibdeps works out its dependencies, on the files `file` finds.
# bash-completion's pkg-config file says where the command's completion goes.
PACKAGE_PACKAGES=(dpkg-dev file bash-completion)
TEST_PACKAGES=(
  # tests, fuzzing, benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # the sources' formatting rule, checked by test.sh
  clang-format
  xvfb xauth x11-utils x11-xserver-utils xdotool openbox tint2 imagemagick dbus python3-dbusmock desktop-file-utils libglib2.0-bin
  # a session manager of the tests' own: the X session management library's manager side
  libsm-dev libice-dev
  # a compositor: shaped and translucent windows as a desktop shows them
  picom
  # GNOME's compositor, without a screen, with the program on its XWayland
  mutter xwayland
  # sound checks; a private sound server with a null sink, and its command-line client
  sox pulseaudio pulseaudio-utils
  # setcap and setpriv: the wake helper's tests give it its capability as a file would, and run it
  # as another account
  libcap2-bin util-linux
  # a second iCalendar reader that checks the exported files
  python3-icalendar
  # the accessibility test reads the windows as a screen reader does: the accessibility bus and
  # its registry, and their Python client
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # the clock's lag benchmark watches the clock window's damage
  libxcb-damage0-dev
  # the clock's window tests read its X shape
  libxcb-shape0-dev
  # the installed program and its package checked as a distribution would
  appstream lintian
  # A real SNTP server that the time synchronisation tests start privately on loopback. As a
  # package it replaces the desktop's own time service (systemd-timesyncd), so only the tests
  # ask for it.
  chrony
  # The zone files, for the tests that run in zones with daylight-saving changes: a desktop has
  # them, a bare container may not.
  tzdata
)
case "${1:-}" in
  --tests) PACKAGES+=("${PACKAGE_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  --package) PACKAGES+=("${PACKAGE_PACKAGES[@]}") ;;
  "") ;;
  *) echo "usage: $0 [--package | --tests]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q >/dev/null
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
