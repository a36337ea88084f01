#!/usr/bin/env bash
# Test of run-emulated.sh: through each emulated adapter the QZX host program must read the
# chip data and print the asked number of positions, which change (or, with the standing
# chip, are the model's), the QZ host program likewise through the KQ3U and the parallel
# port, and read_positions over
# the driver stacks must print its frames with a good CRC, changing positions and the
# scenario's EDS bytes; nothing may appear on stderr.
#
#   examples/check-emulated.sh BUILD_DIR
set -uo pipefail

build_dir=${1:?usage: check-emulated.sh BUILD_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
frames=5
failures=0

fail() {
    echo "FAIL $1: $2" >&2
    failures=$((failures + 1))
}

# Runs run-emulated.sh with the arguments after the label; its stdout lands in $out.
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
run() {
    local label=$1 status
    shift
    bash "$here/run-emulated.sh" "$build_dir" "$@" >"$out" 2>"$err"
    status=$?
    echo "--- $label"
    cat "$out" "$err"
    [[ $status -eq 0 ]] || fail "$label" "exit status $status"
    [[ ! -s $err ]] || fail "$label" "messages on stderr"
}

# At least two different values among the lines' first captured group.
expect_change() {
    local label=$1 pattern=$2 values distinct
    values=$(sed -nE "s/$pattern/\\1/p" "$out")
    distinct=$(sort -u <<<"$values" | grep -c .)
    [[ $distinct -ge 2 ]] || fail "$label" "positions do not change: $(tr '\n' ' ' <<<"$values")"
}

# ---- QZX host program (qzx_read_positions over the QZX_* exports) ----

qzx_line='^reading [0-9]+: (turns [0-9]+, position [0-9]+), status A [01] B [01]$'

check_qzx() {
    local adapter=$1 good
    run "QZX $adapter" "$adapter" --count "$frames"
    grep -qxF "chip version register: 0x4C" "$out" || fail "QZX $adapter" "version register line missing"
    grep -qxF "frame: 12 multiturn bits, 13 single-turn bits" "$out" || fail "QZX $adapter" "frame line missing"
    good=$(grep -cE "$qzx_line" "$out")
    [[ $good -eq $frames ]] || fail "QZX $adapter" "$good of $frames readings"
    expect_change "QZX $adapter" "$qzx_line"
}

# The standing chip: every reading is the model's turn and position.
check_qzx_still() {
    local adapter=$1 good
    run "QZX $adapter standing" "$adapter" --scenario qzx-still --count 2
    good=$(grep -cE '^reading [0-9]+: turns 1443, position 4660, status A 0 B 0$' "$out")
    [[ $good -eq 2 ]] || fail "QZX $adapter standing" "$good of 2 readings at turn 1443, position 4660"
}

check_qzx KQ3U
check_qzx KQ4U
check_qzx KQ5U
check_qzx_still KQ3U
check_qzx_still KQ4U

# ---- driver-level read_positions ----

# The scenarios' EDS: bank 1 holds 0x10, 0x11, ... from register 0.
expected_eds="EDS (bank 1, 16 bytes): 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F"
frame_line='^frame [0-9]+: position ([0-9]+) \(0x[0-9A-F]{6}\), nE 1, nW 1, CRC 0x[0-9A-F]{2} ok, master error bit 0$'

check_driver_level() {
    local adapter=$1 good
    run "driver level $adapter" "$adapter" --driver-level --count "$frames" --eds-bytes 16
    good=$(grep -cE "$frame_line" "$out")
    [[ $good -eq $frames ]] || fail "driver level $adapter" "$good of $frames frame lines with good CRC and no error bit"
    expect_change "driver level $adapter" "$frame_line"
    grep -qxF "$expected_eds" "$out" || fail "driver level $adapter" "EDS line missing or wrong"
}

check_driver_level KQ3U
check_driver_level KQ4U
check_driver_level KQ5U

# ---- QZ host program (qz_read_positions over the QZ_* exports): five moving positions ----

qz_line='^position [0-9]+: (multi-turn [0-9]+, single-turn [0-9]+), status 0 0, extra 0x00$'

check_qz() {
    local adapter=$1 good
    run "QZ $adapter" "$adapter"
    grep -qxF "BiSS frame, 12 multi-turn and 13 single-turn bits" "$out" || fail "QZ $adapter" "frame line missing"
    good=$(grep -cE "$qz_line" "$out")
    [[ $good -eq 5 ]] || fail "QZ $adapter" "$good of 5 position lines"
    expect_change "QZ $adapter" "$qz_line"
}

check_qz QZ-KQ3U
check_qz QZ-LPT

if [[ $failures -ne 0 ]]; then
    echo "$failures failure(s)" >&2
    exit 1
fi
echo "QZX host program and read_positions through the emulated KQ3U, KQ4U and KQ5U, QZ host program through the KQ3U and the parallel port: ok"
