#!/usr/bin/env bash
# Builds the codec and image libraries Debian's framework leaves out (FLAC, Ogg,
# Vorbis, PNG, JPEG) and the FFT library the cabinet's convolution uses as
# static MinGW libraries from Debian's own source packages.
# Built once per machine into QOR_MINGW_PREFIX and reused while the source
# versions and this script stay the same. Usage: scripts/mingw-libs.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${QOR_MINGW_PREFIX:-/var/cache/qor/mingw}"
sources=(libogg libvorbis flac libpng1.6 libjpeg-turbo fftw3)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

# apt-get source needs deb-src entries; mirror the machine's own deb entries.
if ! apt-cache showsrc libogg 2>/dev/null | grep -q '^Package:'; then
    echo "Adding deb-src entries for Debian's source packages"
    for list in /etc/apt/sources.list.d/*.sources; do
        [ -f "$list" ] || continue
        grep -q '^Types:.*deb-src' "$list" && continue
        sed 's/^Types: deb$/Types: deb-src/' "$list" | "${sudo_cmd[@]}" tee "/etc/apt/sources.list.d/qor-src-$(basename "$list")" >/dev/null
    done
    if [ -f /etc/apt/sources.list ] && grep -q '^deb ' /etc/apt/sources.list; then
        sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/qor-src.list >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
fi

candidates() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -Vru; }
versions=""
for s in "${sources[@]}"; do
    versions+="$s=$(candidates "$s" | head -n 1) "
done
key="$versions $(cat "$0" "$root/cmake/MingwToolchain.cmake" | sha256sum | cut -c1-16)"
if [ -f "$prefix/.qor-stamp" ] && [ "$(cat "$prefix/.qor-stamp")" = "$key" ]; then
    exit 0
fi

echo "Building MinGW libraries into $prefix: $versions"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"
cd "$work"
# A mirror can lag behind the index for a fresh security update; fall back to
# the newest version it does serve.
for s in "${sources[@]}"; do
    fetched=""
    for v in $(candidates "$s"); do
        if apt-get source -qq "$s=$v" >/dev/null 2>&1; then
            fetched="$v"
            break
        fi
    done
    [ -n "$fetched" ] || { echo "cannot fetch the source of $s" >&2; exit 1; }
done

build() {
    local source_dir="$1"
    shift
    cmake -S "$source_dir" -B "$work/build-$(basename "$source_dir")" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/MingwToolchain.cmake" -DQOR_MINGW_PREFIX="$prefix" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DBUILD_TESTING=OFF "$@" >/dev/null
    cmake --build "$work/build-$(basename "$source_dir")" --target install >/dev/null
}

dir() { find "$work" -maxdepth 1 -type d -name "$1-*" | head -n 1; }

build "$(dir libogg)" -DINSTALL_DOCS=OFF
build "$(dir libvorbis)"
build "$(dir flac)" -DWITH_OGG=OFF -DBUILD_CXXLIBS=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
build "$(dir libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
build "$(dir libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# Double precision with its threads library (plans may then be made on any
# thread). SSE2 only: MinGW does not keep the stack aligned for 32-byte spills.
# Its own aligned allocation, as the C library has no memalign here.
build "$(dir fftw3)" -DENABLE_THREADS=ON -DENABLE_SSE2=ON -DBUILD_TESTS=OFF -DCMAKE_C_FLAGS=-DWITH_OUR_MALLOC
# The framework reads JPEG with JPEG_INTERNALS defined, which needs the private
# header Debian's own libjpeg package installs too.
cp "$(dir libjpeg-turbo)/jpegint.h" "$prefix/include/"
# It also includes jpeglib.h inside a namespace after the Windows headers and
# expects "boolean" in that namespace: declare it there unconditionally (the same
# unsigned char the library was built with; a repeated typedef is harmless).
sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$prefix/include/jconfig.h"
grep -qx 'typedef unsigned char boolean;' "$prefix/include/jconfig.h"

echo "$key" > "$prefix/.qor-stamp"
