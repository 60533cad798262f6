#!/usr/bin/env bash
# Cross-builds libpng, libjpeg-turbo (jpeg62 API), libogg and libvorbis as static libraries for
# x86_64 and i686 MinGW-w64 from Debian's source packages, into a prefix outside the repository
# keyed by the package versions. Reuses a finished prefix.
#
#   tools/build-mingw-deps.sh           the engine's libraries (tools/setup.sh runs this)
#   tools/build-mingw-deps.sh --bench   Google Benchmark and pixman for x86_64 only, into their own
#                                       prefix ($ROOT/current-bench), for the win64-bench preset
set -euo pipefail

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo"; fi

PNG_V="1.6.39-2+deb12u5"
JPEG_V="1:2.1.5-2"
OGG_V="1.3.5-3"
VORBIS_V="1.3.7-1"
KEY="png${PNG_V}_jpeg${JPEG_V#*:}_ogg${OGG_V}_vorbis${VORBIS_V}"
KEY="${KEY//[^A-Za-z0-9._-]/_}"
# The root cmake/mingw-common.cmake looks in.
ROOT="${VK_DEPS_ROOT:-$HOME/.cache/velkor-deps}"
PREFIX_BASE="$ROOT/$KEY"

enable_deb_src() {
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      $SUDO sed -i 's/^Types: deb$/Types: deb deb-src/' /etc/apt/sources.list.d/debian.sources
    else
      echo "deb-src http://deb.debian.org/debian bookworm main" | $SUDO tee /etc/apt/sources.list.d/velkor-src.list >/dev/null
      echo "deb-src http://deb.debian.org/debian-security bookworm-security main" | $SUDO tee -a /etc/apt/sources.list.d/velkor-src.list >/dev/null
    fi
    $SUDO apt-get update -qq
  fi
}

# toolchain_file TRIPLE PROCESSOR PREFIX FILE
toolchain_file() {
  cat > "$4" <<TC
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $2)
set(CMAKE_C_COMPILER $1-gcc-posix)
set(CMAKE_CXX_COMPILER $1-g++-posix)
set(CMAKE_RC_COMPILER $1-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$1 $3)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
TC
}

if [ "${1:-}" = --bench ]; then
  BENCH_V="1.7.1-1"
  PIXMAN_V="0.42.2-1"
  BKEY="bench_benchmark${BENCH_V}_pixman${PIXMAN_V}"
  triple=x86_64-w64-mingw32
  prefix="$ROOT/$BKEY/$triple"
  if [ -f "$prefix/.done" ]; then
    echo "setup: MinGW benchmark libraries ready in $prefix"
    ln -sfn "$ROOT/$BKEY" "$ROOT/current-bench"
    exit 0
  fi
  BSRC="$ROOT/src-bench"
  mkdir -p "$BSRC"
  if [ ! -f "$BSRC/benchmark-1.7.1/CMakeLists.txt" ] || [ ! -f "$BSRC/pixman-0.42.2/configure" ]; then
    enable_deb_src
    ( cd "$BSRC"
      rm -rf ./*
      { apt-get source --download-only -qq "benchmark=$BENCH_V" && dpkg-source -q -x benchmark_*.dsc; } >/dev/null 2>&1 ||
        { echo "setup: no source of benchmark $BENCH_V" >&2; exit 1; }
      # The mirror has answered 404 for pixman's Debian diff: then the upstream tarball as
      # released, checked against the checksum in the .dsc that apt verified.
      apt-get source --download-only -qq "pixman=$PIXMAN_V" >/dev/null 2>&1 || true
      if [ -f pixman_*.diff.gz ]; then
        dpkg-source -q -x pixman_*.dsc >/dev/null
      else
        sum=$(awk '/^Checksums-Sha256:/{f=1;next} f&&/orig.tar/{print $1; exit}' pixman_*.dsc)
        echo "$sum  pixman_0.42.2.orig.tar.gz" | sha256sum -c --quiet
        tar xzf pixman_0.42.2.orig.tar.gz
      fi )
  fi
  work="$ROOT/build/$BKEY/$triple"
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix"
  echo "setup: cross-building Google Benchmark and pixman into $prefix"
  toolchain_file $triple x86_64 "$prefix" "$work/toolchain.cmake"
  # pixman's own build at its defaults: -O2 and every x86 SIMD path it finds the compiler takes.
  # The output goes to a log, shown when a step fails.
  mkdir -p "$work/pixman"
  if ! { cmake -S "$BSRC"/benchmark-1.7.1 -B "$work/benchmark" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
           -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DGIT_VERSION=1.7.1 \
           -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF &&
         cmake --build "$work/benchmark" --target install -j3 &&
         cd "$work/pixman" &&
         "$BSRC"/pixman-0.42.2/configure --host=$triple CC=$triple-gcc-posix --prefix="$prefix" \
           --disable-shared --enable-static --disable-gtk --disable-libpng --disable-openmp &&
         make -j3 -C pixman install && make install-pkgconfigDATA; } >"$work/build.log" 2>&1; then
    tail -n 40 "$work/build.log"
    exit 1
  fi
  cd "$ROOT"
  rm -rf "$work"
  touch "$prefix/.done"
  ln -sfn "$ROOT/$BKEY" "$ROOT/current-bench"
  echo "setup: MinGW benchmark libraries ready in $prefix"
  exit 0
fi

if [ -f "$PREFIX_BASE/x86_64-w64-mingw32/.done" ] && [ -f "$PREFIX_BASE/i686-w64-mingw32/.done" ]; then
  echo "setup: MinGW libraries ready in $PREFIX_BASE"
  ln -sfn "$PREFIX_BASE" "$ROOT/current"
  exit 0
fi

SRC="$ROOT/src"
mkdir -p "$SRC"
if ! ls "$SRC"/libvorbis-1.3.7/CMakeLists.txt >/dev/null 2>&1 || ! ls "$SRC"/libpng1.6-1.6.39/CMakeLists.txt >/dev/null 2>&1 \
   || ! ls "$SRC"/libjpeg-turbo-2.1.5/CMakeLists.txt >/dev/null 2>&1 || ! ls "$SRC"/libogg-1.3.5/CMakeLists.txt >/dev/null 2>&1; then
  enable_deb_src
  ( cd "$SRC"
    rm -rf ./*
    apt-get source --download-only -qq "libpng1.6=$PNG_V" "libjpeg-turbo=$JPEG_V" "libogg=$OGG_V" "libvorbis=$VORBIS_V"
    for d in *.dsc; do dpkg-source -q -x "$d" >/dev/null; done )
fi

build_one() {
  local triple=$1 proc=$2
  local prefix="$PREFIX_BASE/$triple"
  local work="$ROOT/build/$KEY/$triple"
  [ -f "$prefix/.done" ] && return 0
  rm -rf "$work" "$prefix"
  mkdir -p "$work" "$prefix"
  local tc="$work/toolchain.cmake"
  toolchain_file "$triple" "$proc" "$prefix" "$tc"
  export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig:/usr/$triple/lib/pkgconfig"
  unset PKG_CONFIG_PATH
  local common=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$tc" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")
  cmake -S "$SRC"/libpng1.6-1.6.39 -B "$work/png" "${common[@]}" -DPNG_SHARED=OFF -DPNG_STATIC=ON \
    -DPNG_EXECUTABLES=OFF -DPNG_TESTS=OFF -DZLIB_INCLUDE_DIR=/usr/$triple/include -DZLIB_LIBRARY=/usr/$triple/lib/libz.a >/dev/null
  cmake --build "$work/png" --target install >/dev/null
  cmake -S "$SRC"/libjpeg-turbo-2.1.5 -B "$work/jpeg" "${common[@]}" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
    -DWITH_JPEG8=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=ON -DREQUIRE_SIMD=ON -DCMAKE_ASM_NASM_COMPILER=/usr/bin/nasm >/dev/null
  cmake --build "$work/jpeg" --target install >/dev/null
  cmake -S "$SRC"/libogg-1.3.5 -B "$work/ogg" "${common[@]}" -DBUILD_SHARED_LIBS=OFF -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$work/ogg" --target install >/dev/null
  cmake -S "$SRC"/libvorbis-1.3.7 -B "$work/vorbis" "${common[@]}" -DBUILD_SHARED_LIBS=OFF -DOGG_ROOT="$prefix" >/dev/null
  cmake --build "$work/vorbis" --target install >/dev/null
  # Licence texts travel with the libraries so that the engine's notice is written from them.
  mkdir -p "$prefix/share/licenses"
  cp "$SRC"/libpng1.6-1.6.39/LICENSE "$prefix/share/licenses/libpng.txt"
  cp "$SRC"/libjpeg-turbo-2.1.5/LICENSE.md "$prefix/share/licenses/libjpeg-turbo.md"
  cp "$SRC"/libjpeg-turbo-2.1.5/README.ijg "$prefix/share/licenses/libjpeg-turbo-README.ijg"
  cp "$SRC"/libogg-1.3.5/COPYING "$prefix/share/licenses/libogg.txt"
  cp "$SRC"/libvorbis-1.3.7/COPYING "$prefix/share/licenses/libvorbis.txt"
  rm -rf "$work"
  touch "$prefix/.done"
}

echo "setup: cross-building MinGW libraries into $PREFIX_BASE"
build_one x86_64-w64-mingw32 x86_64 &
p1=$!
build_one i686-w64-mingw32 i686 &
p2=$!
wait $p1
wait $p2
ln -sfn "$PREFIX_BASE" "$ROOT/current"
echo "setup: MinGW libraries ready in $PREFIX_BASE"
