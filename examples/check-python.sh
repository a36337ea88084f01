#!/usr/bin/env bash
# Test of qzx_read_positions.py through one emulated adapter: with the standing QZX chip model
# of scenario qzx-still every reading must be the model's turn 1443 and position 4660, and
# nothing may appear on stderr.
#
#   examples/check-python.sh BUILD_DIR KQ3U|KQ4U|KQ5U
set -uo pipefail

build_dir=${1:?usage: check-python.sh BUILD_DIR ADAPTER}
adapter=${2:?usage: check-python.sh BUILD_DIR ADAPTER}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readings=3
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT

bash "$here/run-emulated.sh" "$build_dir" "$adapter" --python --scenario qzx-still --count "$readings" >"$out" 2>"$err"
status=$?
cat "$out" "$err"
failures=0
fail() {
    echo "FAIL: $1" >&2
    failures=$((failures + 1))
}
[[ $status -eq 0 ]] || fail "exit status $status"
[[ ! -s $err ]] || fail "messages on stderr"
grep -qxF "library version 3.17" "$out" || fail "library version line missing"
grep -qxF "chip version register: 0x4C" "$out" || fail "version register line missing"
grep -qxF "frame: 12 multiturn bits, 13 single-turn bits" "$out" || fail "frame line missing"
good=$(grep -cE '^reading [0-9]+: turns 1443, position 4660, status A 0 B 0$' "$out")
[[ $good -eq $readings ]] || fail "$good of $readings readings at turn 1443, position 4660"
[[ $failures -eq 0 ]] || exit 1
echo "qzx_read_positions.py through the emulated $adapter: ok"
