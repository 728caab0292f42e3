#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [build-dir] [extra cmake args...]
# QOR_TARGETS="a b" builds only those targets.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
shift || true

"$root/scripts/install-deps.sh"
# ccache keeps compiled objects between builds on one machine (the framework is most of the work).
launcher=()
if command -v ccache >/dev/null; then
    # Paths relative to the clone, so a fresh clone elsewhere still hits the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$root}"
    # The framework stamps its build time into one file; without this that file
    # would never be found in the cache.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:+$CCACHE_SLOPPINESS,}time_macros"
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" "$@"
# QOR_TARGETS names the targets to build (everything when unset; nothing, only the
# configure, when set but empty).
if [ -z "${QOR_TARGETS+set}" ]; then
    cmake --build "$build" --parallel "$(nproc)"
elif [ -n "$QOR_TARGETS" ]; then
    # shellcheck disable=SC2086 # a list of target names
    cmake --build "$build" --parallel "$(nproc)" --target $QOR_TARGETS
fi
