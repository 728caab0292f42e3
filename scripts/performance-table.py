#!/usr/bin/env python3
"""Writes docs/performance.md from a benchmark run of the suite (scripts/bench-all.sh).

Usage: performance-table.py <results.json> <products.tsv> <load before> <load after>
"""
import datetime
import json
import os
import platform
import re
import subprocess
import sys


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown"


def commit():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    try:
        head = subprocess.run(["git", "-C", root, "rev-parse", "--short", "HEAD"], capture_output=True, text=True,
                              check=True).stdout.strip()
        # The table being written is not a change to what was measured.
        dirty = subprocess.run(["git", "-C", root, "status", "--porcelain", "--untracked-files=no", "--",
                                ".", ":(exclude)docs/performance.md"],
                               capture_output=True, text=True, check=True).stdout.strip()
        return head + (" with uncommitted changes" if dirty else "")
    except (OSError, subprocess.CalledProcessError):
        return "unknown"


def factor(value):
    if value is None:
        return "–"
    return f"{value:,.0f}×" if value >= 100 else f"{value:.1f}×"


def main():
    results_path, products_path, load_before, load_after = sys.argv[1:5]
    with open(results_path) as f:
        results = json.load(f)

    # Suite/<id>/[1voice/ or 8voices/]<still|moving>, the fastest of the repetitions.
    pattern = re.compile(r"^Suite/(\d+)/(?:(\d+)voices?/)?(still|moving)$")
    factors = {}
    for run in results["benchmarks"]:
        if run.get("run_type", "iteration") != "iteration":
            continue
        match = pattern.match(run.get("run_name", run["name"]))
        if match and "realtime" in run:
            key = (int(match.group(1)), int(match.group(2) or 0), match.group(3))
            factors[key] = max(factors.get(key, 0.0), run["realtime"])

    products = []
    with open(products_path) as f:
        for line in f:
            product, family, name = line.rstrip("\n").split("\t")
            products.append((int(product), family, name))

    context = results.get("context", {})
    out = sys.stdout
    out.write("# Performance\n\n")
    out.write("How many times faster than real time one instance of each product runs its whole processing\n"
              "pass (parameter smoothing, engine, bypass crossfade, meters): 48 kHz stereo in blocks of 512\n"
              "samples, with the controls at rest (still) and with every control gliding to a new value in\n"
              "every block (moving). Instruments play a held chord of one voice and of eight voices, struck\n"
              "again every 32 blocks. A factor of 100× means one instance takes 1% of one core. Each figure is\n"
              "the fastest of five runs of at least 0.2 s: on a shared machine the slower runs measure the\n"
              "neighbours as much as the product.\n\n")
    out.write("Controls at rest are the products' defaults. The equalisers' defaults are flat, and a band\n"
              "at exactly 0 dB costs nothing, so their still figures mostly measure the pass; what they cost\n"
              "in use is measured by the `equaliserBandsActive/` cases of the same binary (gain bands at\n"
              "+6 dB), not shown here. A band whose 0 dB arrives from the host a rounding away from 0\n"
              "(Fader Row's) is not flat.\n\n")
    out.write("Written by `scripts/bench-all.sh` (the `Suite/` cases of `build/qor_benchmarks`). The figures\n"
              "come from one shared machine and move with whatever else runs on it: compare products within\n"
              "one table, and a change with a run before and after it on the same machine.\n\n")
    out.write("## Machine\n\n")
    out.write(f"- CPU: {cpu_model()}, {os.cpu_count()} logical cores"
              f" ({context.get('mhz_per_cpu', '?')} MHz as the benchmark library reads it)\n")
    out.write(f"- Load average (1, 5, 15 min): {load_before} before the run, {load_after} after it\n")
    out.write(f"- System: {platform.system()} {platform.release()}, {platform.machine()}\n")
    out.write(f"- Measured: {datetime.datetime.now(datetime.timezone.utc).strftime('%Y-%m-%d %H:%M UTC')},"
              f" commit {commit()}, Release build\n\n")
    out.write("## Realtime factors\n\n")
    out.write("| ID | Product | Family | Still | Moving |\n")
    out.write("|---:|---|---|---:|---:|\n")
    for product, family, name in products:
        voice_counts = [1, 8] if family == "instrument" else [0]
        for voices in voice_counts:
            label = name if voices == 0 else f"{name} ({voices} voice{'s' if voices > 1 else ''})"
            still = factors.get((product, voices, "still"))
            moving = factors.get((product, voices, "moving"))
            out.write(f"| {product} | {label} | {family} | {factor(still)} | {factor(moving)} |\n")


if __name__ == "__main__":
    main()
