#!/usr/bin/env bash
# Installs what the build, the tests and the screenshots need on a Debian
# machine, only where it is missing, and generates the comma locale the
# tests use. Safe to run again.
#
#   bash scripts/setup.sh           # the Linux build (make run, make test)
#   bash scripts/setup.sh windows   # also the Windows cross build and Wine (make windows-sim)
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config dpkg-dev file libxml2-utils desktop-file-utils
  qt6-base-dev qt6-svg-dev qt6-translations-l10n qt6-l10n-tools libgl-dev libtomlplusplus-dev
  libgtest-dev libgmock-dev libbenchmark-dev liblapack-dev
  xvfb xauth x11-utils xdotool imagemagick poppler-utils fonts-wine fonts-dejavu-core
  python3 locales
  gcc-avr avr-libc simavr libsimavr-dev
  clang-14 libclang-rt-14-dev
)

# The Windows build: MinGW-w64 with posix threads, Wine to run its programs
# (Debian's wine package gives the command wine; wine64 the 64-bit loader),
# NSIS for an installer. Only when asked: a Linux developer needs none.
windows_packages=(
  g++-mingw-w64-x86-64-posix wine wine64 nsis
)
if [ "${1:-}" = "windows" ]; then
  packages+=("${windows_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^es_ES\.utf-\?8$'; then
  echo "setup: generating es_ES.UTF-8"
  if [ -f /etc/locale.gen ]; then
    "${sudo_cmd[@]}" sed -i 's/^# *es_ES.UTF-8 UTF-8/es_ES.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^es_ES.UTF-8 UTF-8' /etc/locale.gen || echo 'es_ES.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    "${sudo_cmd[@]}" locale-gen >/dev/null
  else
    "${sudo_cmd[@]}" localedef -i es_ES -f UTF-8 es_ES.UTF-8
  fi
fi
