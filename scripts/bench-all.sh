#!/usr/bin/env bash
# Benchmarks the processing pass of every product and writes docs/performance.md:
# realtime factors at 48 kHz stereo in 512-sample blocks, controls at rest and
# gliding, instruments with one voice and with eight, and the machine they were
# measured on. Usage: scripts/bench-all.sh [extra benchmark options...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QOR_BUILD_DIR:-$root/build}"

"$root/scripts/install-deps.sh" bench
QOR_TARGETS="qor_benchmarks" "$root/scripts/build.sh" "$build" -DQOR_BUILD_TESTS=ON

results="$build/bench-all.json"
load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# Five runs of each case; the table shows the fastest, the one least disturbed by
# whatever else the machine was doing.
"$build/qor_benchmarks" --benchmark_filter='^Suite/' --benchmark_min_time=0.2 --benchmark_repetitions=5 \
    --benchmark_display_aggregates_only=true --benchmark_out="$results" --benchmark_out_format=json "$@"
load_after="$(cut -d' ' -f1-3 /proc/loadavg)"

python3 "$root/scripts/performance-table.py" "$results" "$build/products.tsv" "$load_before" "$load_after" \
    >"$root/docs/performance.md"
echo "Wrote docs/performance.md"
