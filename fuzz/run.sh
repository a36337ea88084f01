#!/usr/bin/env bash
# fuzz/run.sh BUILD RUNS: runs every target for RUNS inputs, seeded with the fixtures and the
# earlier findings, each on a corpus of its own that is thrown away afterwards.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
build="$1"
runs="${2:-20000}"
root="$here/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

run() {
    local target="$1" dict="$2" kept="$3"
    shift 3
    mkdir -p "$work/$target"
    echo "== $target ($runs inputs)"
    "$build/$target" -runs="$runs" -dict="$here/$dict" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/$target-" -print_final_stats=1 "$work/$target" "$@" >"$work/$target.log" 2>&1 || true
    grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb|==[0-9]+==ERROR|SUMMARY|finding|Done)' \
        "$work/$target.log" || true
    if ls "$work/$target-"* >/dev/null 2>&1 || ! grep -q '^Done' "$work/$target.log"; then
        tail -n 40 "$work/$target.log"
        echo "finding of $target kept in $kept:"
        for artifact in "$work/$target-"*; do
            cp -v "$artifact" "$kept/$(basename "$artifact" | sed "s/^$target-//")"
        done
        return 1
    fi
}

regressions="$root/tests/files/regressions"
mkdir -p "$regressions/profile" "$regressions/intelhex" "$regressions/config"
status=0
for target in fuzz_profile_by_profile_id fuzz_profile_by_device_id; do
    run "$target" profile.dict "$regressions/profile" "$root/tests/files/fixtures" "$regressions/profile" || status=1
done
run fuzz_intelhex intelhex.dict "$regressions/intelhex" "$here/seeds/intelhex" "$regressions/intelhex" || status=1
run fuzz_config config.dict "$regressions/config" "$here/seeds/config" "$regressions/config" || status=1
exit "$status"
