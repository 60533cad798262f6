#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine, and cross-builds the
# image and sound libraries for both MinGW-w64 targets. Idempotent: a second run takes seconds.
set -euo pipefail

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PKGS=(
  build-essential cmake ninja-build ccache nasm pkg-config git ca-certificates clang libclang-rt-14-dev
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64 mingw-w64-tools
  libz-mingw-w64-dev
  wine wine64 xvfb xauth x11-utils locales fonts-ipafont-gothic fonts-ipafont-mincho
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libvorbis-dev libpixman-1-dev liblua5.4-dev
  dpkg-dev python3
)

# One query for every package (one each took seconds, on every run of the runners).
installed=" $(dpkg-query -W -f='${Package}=${db:Status-Abbrev}\n' "${PKGS[@]}" 2>/dev/null | sed -n 's/=ii *$//p' | tr '\n' ' ' || true) "
missing=()
for p in "${PKGS[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends --no-upgrade "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qi '^ja_JP.utf8$'; then
  $SUDO sed -i 's/^# *ja_JP.UTF-8 UTF-8/ja_JP.UTF-8 UTF-8/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $SUDO tee -a /etc/locale.gen >/dev/null
  $SUDO locale-gen >/dev/null
fi

exec "$(dirname "$0")/build-mingw-deps.sh"
