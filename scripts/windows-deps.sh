#!/usr/bin/env bash
# Cross-builds, from Debian's source packages, the static libraries the Windows plug-in needs and
# Debian's MinGW packages lack: libsodium (update signatures), libpng and libjpeg (JUCE's image
# formats, whose bundled copies Debian's JUCE leaves out). Each goes into PREFIX once; a stamp
# naming its version makes later runs skip it.
#   windows-deps.sh PREFIX TOOLCHAIN_FILE
set -euo pipefail
prefix="$1"
toolchain="$2"
jobs="${TF_JOBS:-$(nproc)}"
host=x86_64-w64-mingw32
# A fresh clone (as in CI) starts without these folders; the compiler cache still knows the objects.
launcher=""
command -v ccache >/dev/null 2>&1 && launcher=ccache
mkdir -p "$prefix"
work="$(cd "$prefix/.." && pwd)/deps-src"
mkdir -p "$work"

# Versions the registry serves today; a security update that replaces one is taken instead.
sources=(
  "libsodium 1.0.18-1+deb12u1"
  "libpng1.6 1.6.39-2+deb12u5"
  "libjpeg-turbo 1:2.1.5-2"
)

unpack() { # NAME VERSION -> prints the unpacked folder
  local name="$1" version="$2" dir="$work/$1"
  if [ ! -f "$dir/.unpacked" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/dl"
    (cd "$dir/dl" &&
      { apt-get source -qq --download-only "$name=$version" >/dev/null 2>&1 ||
        apt-get source -qq --download-only "$name" >/dev/null; })
    dpkg-source --no-check -x "$dir"/dl/*.dsc "$dir/src" >/dev/null
    touch "$dir/.unpacked"
  fi
  echo "$dir/src"
}

cmake_build() { # SOURCE BUILD ARGS...
  local src="$1" build="$2"
  shift 2
  cmake -S "$src" -B "$build" -G Ninja -Wno-dev -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DCMAKE_C_COMPILER_LAUNCHER="$launcher" "$@" >/dev/null
  cmake --build "$build" -j "$jobs" >/dev/null
  cmake --install "$build" >/dev/null
}

for entry in "${sources[@]}"; do
  read -r name version <<<"$entry"
  stamp="$prefix/.built-$name"
  if [ -f "$stamp" ]; then
    continue
  fi
  echo "windows-deps: cross-building $name"
  src="$(unpack "$name" "$version")"
  case "$name" in
    libsodium)
      # Debian's tarball has no configure script; its package build makes it as here.
      # Its notes on this platform's signals go to the log, shown only when the build fails.
      log="$work/libsodium.log"
      echo "windows-deps: libsodium: configuring, compiling and installing (a few minutes, quietly; log in $log)"
      if ! (cd "$src" && { [ -x configure ] || autoreconf -fi; } && ./configure -q --host="$host" --prefix="$prefix" \
          --disable-shared --enable-static --disable-dependency-tracking CC="${launcher:+$launcher }$host-gcc-posix" \
          AR="$host-ar" RANLIB="$host-ranlib" && make -s -j "$jobs" && make -s install) >"$log" 2>&1; then
        tail -n 40 "$log"
        exit 1
      fi
      ;;
    libpng1.6)
      cmake_build "$src" "$work/libpng-build" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY="/usr/$host/lib/libz.a" -DZLIB_INCLUDE_DIR="/usr/$host/include"
      ;;
    libjpeg-turbo)
      # JUCE only decodes JPEG images we never ship: the portable code is enough.
      cmake_build "$src" "$work/libjpeg-build" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF
      # Debian's package installs this internal header too, and JUCE's loader includes it.
      cp "$src/jpegint.h" "$prefix/include/"
      # JUCE includes the headers inside a namespace of its own and needs "boolean" there,
      # even after windows.h declared the same type outside it.
      sed -i 's|^#ifndef __RPCNDR_H__ .*|#if 1 /* boolean in any namespace that includes this */|' "$prefix/include/jconfig.h"
      ;;
  esac
  dpkg-parsechangelog -l "$src/debian/changelog" -S Version >"$stamp"
done
