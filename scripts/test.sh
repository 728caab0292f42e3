#!/usr/bin/env bash
# Builds everything (the default product, every colour, dynamics and time product, an
# instrument and the unassigned-ID fallback as further modules) and runs every test, then
# cross-builds the Windows module and tests it under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" "$build" -DQOR_PRODUCTS="${QOR_PRODUCTS:-colour;0;57;2;3;4;5;6;7;8;9;10;31;32;33;34;35;36;37;38;39;40;41;42;43;44;45;46;47;48}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The Windows module, cross-built and run under Wine against this Linux build.
# QOR_WINDOWS_TESTS=0 leaves it out of a quick local run.
if [ "${QOR_WINDOWS_TESTS:-1}" != 0 ]; then
    "$root/scripts/test-windows.sh" "$build"
fi
