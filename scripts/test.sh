#!/usr/bin/env bash
# Builds everything (the default product, every product of the suite and the unassigned-ID
# fallback as further modules) and runs every test, then cross-builds the Windows module and
# tests it under Wine.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" "$build" -DQOR_PRODUCTS="${QOR_PRODUCTS:-all;0}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"

# The Windows module, cross-built and run under Wine against this Linux build.
# QOR_WINDOWS_TESTS=0 leaves it out of a quick local run.
if [ "${QOR_WINDOWS_TESTS:-1}" != 0 ]; then
    "$root/scripts/test-windows.sh" "$build"
fi
