#!/usr/bin/env bash
# Runs every benchmark program of a build with what it needs to find the emulators (the
# FTDI emulator library, umockdev's preload beneath the USB device emulator).
#
#   bash bench/run-benchmarks.sh BUILD [Google Benchmark options...]
#
# BUILD is a build folder configured with benchmarks (the default); use a Release build
# for figures. The options go to every program, e.g. --benchmark_filter=Burst.
set -euo pipefail

if [[ $# -lt 1 || ! -d "$1" ]]; then
    echo "usage: $0 BUILD [Google Benchmark options...]" >&2
    exit 2
fi
build="$(cd "$1" && pwd)"
shift
list="$build/bench/benchmarks.list"
if [[ ! -f "$list" ]]; then
    echo "$list not found: configure the build with -DQZX_BUILD_BENCH=ON and build it" >&2
    exit 2
fi

status=0
while IFS=$'\t' read -r -a fields; do
    [[ ${#fields[@]} -eq 0 ]] && continue
    program="$build/bench/${fields[0]}"
    if [[ ! -x "$program" ]]; then
        echo "$program not built" >&2
        status=1
        continue
    fi
    echo "== ${fields[0]}"
    env "${fields[@]:1}" "$program" "$@" || status=1
done < "$list"
exit "$status"
