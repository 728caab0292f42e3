#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"

"$root/scripts/build.sh" "$build"
ctest --test-dir "$build" --output-on-failure --parallel "$(nproc)"
