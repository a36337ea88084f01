#!/usr/bin/env bash
# Runs the example programs against the emulated adapters: the KQ3U through the FTDI emulator
# library (KQ3SIM_SCENARIO), the KQ4U (or KQ5U) beneath the real libusb on umockdev
# (KQ4SIM_SCENARIO).
#
#   examples/run-emulated.sh [BUILD_DIR] [KQ3U|KQ4U|KQ5U|QZ-KQ3U|QZ-LPT|both] [PROGRAM] [program options...]
#
# PROGRAM chooses what runs:
#   (none)                 qzx_read_positions, the C host program of libQZX2WQ_interface.so,
#                          with a moving QZX chip model (scenario qzx-moving)
#   --python               the same through qzx_read_positions.py (ctypes)
#   --scenario NAME        either of these with scenario NAME (qzx-still: standing at turn
#                          1443, position 4660)
#   --driver-level         read_positions over the driver stacks, with the moving sensor of
#                          the scenario "moving"
# BUILD_DIR defaults to ./build, the adapter choice to both (KQ3U, then KQ4U, then, for the
# C program, the QZ program through both of its emulated adapters); e.g.
#   examples/run-emulated.sh build KQ4U --count 20
#   examples/run-emulated.sh build KQ3U --driver-level --count 20 --eds-bytes 64
# QZ-KQ3U and QZ-LPT run qz_read_positions, the C program over libQZ2WQ_interface.so, with a
# moving QZ chip behind a master 131/1: through the emulated KQ3U (interface 4) and through
# the parallel-port emulator (interface 1, port 0x378); its options are the positional
# INTERFACE PORT COUNT of the program, given here by the choice.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build_dir=build
adapters=both
if [[ $# -gt 0 && $1 != -* ]]; then
    build_dir=$1
    shift
fi
if [[ $# -gt 0 && $1 != -* ]]; then
    adapters=$1
    shift
fi
program=qzx
scenario=qzx-moving
while [[ $# -gt 0 ]]; do
    case $1 in
        --python) program=python ;;
        --driver-level) program=driver ;;
        --scenario)
            scenario=${2:?--scenario needs a name}
            shift
            ;;
        *) break ;;
    esac
    shift
done

settings="$build_dir/examples/emulated-adapters.env"
if [[ ! -f $settings ]]; then
    echo "run-emulated.sh: $settings missing: configure and build $build_dir first" >&2
    exit 2
fi
# shellcheck source=/dev/null
source "$settings"
for file in "$READ_POSITIONS" "$QZX_READ_POSITIONS" "$FTDI_EMULATOR_DIR/libftd2xx.so" "${USB_EMULATOR_PRELOAD##*:}"; do
    if [[ ! -e $file ]]; then
        echo "run-emulated.sh: $file missing: cmake --build $build_dir --target emulated_example" >&2
        exit 2
    fi
done

# ---- the driver-level example: read_positions over the production driver stacks ----

driver_on_kq3u() {
    LD_LIBRARY_PATH="$FTDI_EMULATOR_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" KQ3SIM_SCENARIO=moving \
        "$READ_POSITIONS" --adapter KQ3U "$@"
}

driver_on_kq4() {
    local product=$1
    shift
    LD_PRELOAD="$USB_EMULATOR_PRELOAD" KQ4SIM_SCENARIO=moving KQ4SIM_PRODUCT="$product" \
        "$READ_POSITIONS" --adapter "$product" "$@"
}

# ---- the QZX host programs: only the QZX_* exports of libQZX2WQ_interface.so ----

# The interpreter itself, not a launcher that would start other processes under the preload.
python=
if [[ $program == python ]]; then
    python=$(python3 -c 'import sys; print(sys.executable)')
fi

qzx_program() {
    if [[ $program == python ]]; then
        # An interpreter without the sanitizers takes their runtime first (SANITIZER_PRELOAD),
        # and keeps its own process-lifetime allocations out of the leak report.
        ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}" "$python" "$here/qzx_read_positions.py" "$@"
    else
        "$QZX_READ_POSITIONS" "$@"
    fi
}

qzx_on_kq3u() {
    LD_LIBRARY_PATH="$FTDI_EMULATOR_DIR:$QZX_LIBRARY_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
        LD_PRELOAD="$SANITIZER_PRELOAD" KQ3SIM_SCENARIO="$scenario" qzx_program --interface 4 "$@"
}

qzx_on_kq4() {
    local product=$1 interface=5
    shift
    [[ $product == KQ5U ]] && interface=6
    local preload=$USB_EMULATOR_PRELOAD
    # The interpreter takes the sanitizer runtimes first here too.
    [[ $program == python && -n $SANITIZER_PRELOAD ]] && preload="$SANITIZER_PRELOAD:$preload"
    LD_LIBRARY_PATH="$QZX_LIBRARY_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" LD_PRELOAD="$preload" \
        KQ4SIM_SCENARIO="$scenario" KQ4SIM_PRODUCT="$product" qzx_program --interface "$interface" "$@"
}

# ----

on_adapter() {
    local adapter=$1
    shift
    case $program:$adapter in
        driver:KQ3U) driver_on_kq3u "$@" ;;
        driver:*) driver_on_kq4 "$adapter" "$@" ;;
        *:KQ3U) qzx_on_kq3u "$@" ;;
        *) qzx_on_kq4 "$adapter" "$@" ;;
    esac
}

# --- QZ2WQ_interface: the QZ program through the emulated KQ3U and parallel port.
qz_settings="$build_dir/examples/emulated-qz.env"
run_qz() {
    local interface=$1 driver_dir
    if [[ ! -f $qz_settings ]]; then
        echo "run-emulated.sh: $qz_settings missing: configure and build $build_dir first" >&2
        exit 2
    fi
    # shellcheck source=/dev/null
    source "$qz_settings"
    driver_dir=$([[ $interface == 4 ]] && echo "$QZ_FTDI_EMULATOR_DIR" || echo "$QZ_LPT_EMULATOR_DIR")
    if [[ ! -e $QZ_READ_POSITIONS ]]; then
        echo "run-emulated.sh: $QZ_READ_POSITIONS missing: cmake --build $build_dir --target emulated_example" >&2
        exit 2
    fi
    LD_LIBRARY_PATH="$driver_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" KQ3SIM_SCENARIO=qz-moving \
        "$QZ_READ_POSITIONS" "$interface" 0x378 5
}
# ---

case $adapters in
    QZ-KQ3U) run_qz 4 ;;
    QZ-LPT) run_qz 1 ;;
    KQ3U | KQ4U | KQ5U) on_adapter "$adapters" "$@" ;;
    both)
        on_adapter KQ3U "$@"
        echo
        on_adapter KQ4U "$@"
        if [[ $program == qzx ]]; then
            echo
            run_qz 4
            echo
            run_qz 1
        fi
        ;;
    *)
        echo "run-emulated.sh: adapter $adapters: KQ3U, KQ4U, KQ5U, QZ-KQ3U, QZ-LPT or both" >&2
        exit 2
        ;;
esac
