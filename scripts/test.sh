#!/usr/bin/env bash
# Builds everything (the default product, every colour product, an instrument and the
# unassigned-ID fallback as further modules) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" "$build" -DQOR_PRODUCTS="${QOR_PRODUCTS:-colour;0;57}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
