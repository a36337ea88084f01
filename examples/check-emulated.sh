#!/usr/bin/env bash
# Test of run-emulated.sh: through each emulated adapter read_positions must print the
# asked number of frames, each with a good CRC and no error or warning, positions that
# change, the scenario's EDS bytes, and nothing on stderr.
#
#   examples/check-emulated.sh BUILD_DIR
set -uo pipefail

build_dir=${1:?usage: check-emulated.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
frames=5
# The scenarios' EDS: bank 1 holds 0x10, 0x11, ... from register 0.
expected_eds="EDS (bank 1, 16 bytes): 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"
frame_line='^frame [0-9]+: position ([0-9]+) \(0x[0-9A-F]{6}\), nE 1, nW 1, CRC 0x[0-9A-F]{2} ok, master error bit 0$'
failures=0

fail() {
    echo "FAIL $1: $2" >&2
    failures=$((failures + 1))
}

check() {
    local adapter=$1 out err status
    out=$(mktemp) err=$(mktemp)
    bash "$here/run-emulated.sh" "$build_dir" "$adapter" --count "$frames" --eds-bytes 16 >"$out" 2>"$err"
    status=$?
    echo "--- $adapter"
    cat "$out" "$err"
    [[ $status -eq 0 ]] || fail "$adapter" "exit status $status"
    [[ ! -s $err ]] || fail "$adapter" "messages on stderr"
    local good positions distinct
    good=$(grep -cE "$frame_line" "$out")
    [[ $good -eq $frames ]] || fail "$adapter" "$good of $frames frame lines with good CRC and no error bit"
    positions=$(sed -nE "s/$frame_line/\\1/p" "$out")
    distinct=$(sort -u <<<"$positions" | grep -c .)
    [[ $distinct -ge 2 ]] || fail "$adapter" "positions do not change: $(tr '\n' ' ' <<<"$positions")"
    grep -qxF "$expected_eds" "$out" || fail "$adapter" "EDS line missing or wrong"
    rm -f "$out" "$err"
}

# --- QZ2WQ_interface: the QZ program prints five moving positions of a BiSS frame.
qz_line='^position [0-9]+: multi-turn ([0-9]+), single-turn ([0-9]+), status 0 0, extra 0x00$'
check_qz() {
    local adapter=$1 out err status good distinct
    out=$(mktemp) err=$(mktemp)
    bash "$here/run-emulated.sh" "$build_dir" "$adapter" >"$out" 2>"$err"
    status=$?
    echo "--- $adapter"
    cat "$out" "$err"
    [[ $status -eq 0 ]] || fail "$adapter" "exit status $status"
    [[ ! -s $err ]] || fail "$adapter" "messages on stderr"
    grep -qxF "BiSS frame, 12 multi-turn and 13 single-turn bits" "$out" || fail "$adapter" "frame line missing"
    good=$(grep -cE "$qz_line" "$out")
    [[ $good -eq 5 ]] || fail "$adapter" "$good of 5 position lines"
    distinct=$(sed -nE "s/$qz_line/\\1 \\2/p" "$out" | sort -u | grep -c .)
    [[ $distinct -ge 2 ]] || fail "$adapter" "positions do not change"
    rm -f "$out" "$err"
}
# ---

check KQ3U
check KQ4U
check KQ5U
check_qz QZ-KQ3U
check_qz QZ-LPT
if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "read_positions through the emulated KQ3U, KQ4U and KQ5U, qz_read_positions through the KQ3U and the parallel port: ok"
