#!/usr/bin/env bash
# Builds everything (every product's module, VST3 and LV2, and the fallback module of
# unassigned IDs) and runs every test, then cross-builds the Windows module and tests it
# under Wine. QOR_PRODUCTS="colour;57" builds and tests fewer modules for a quick run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" "$build" -DQOR_BUILD_TESTS=ON -DQOR_PRODUCTS="${QOR_PRODUCTS:-all;0}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The Windows module, cross-built and run under Wine against this Linux build.
# QOR_WINDOWS_TESTS=0 leaves it out of a quick local run.
if [ "${QOR_WINDOWS_TESTS:-1}" != 0 ]; then
    "$root/scripts/test-windows.sh" "$build"
fi
