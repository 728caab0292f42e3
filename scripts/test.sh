#!/usr/bin/env bash
# Builds everything (the default product and every colour product's module) and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" "$build" -DQOR_PRODUCTS="${QOR_PRODUCTS:-colour}"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
