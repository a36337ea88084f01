#!/usr/bin/env bash
# Runs read_positions against the emulated adapters: the KQ3U through the FTDI emulator
# library with the moving KQ3U scenario, the KQ4U (or KQ5U) beneath the real libusb on
# umockdev with the moving KQ4U scenario.
#
#   examples/run-emulated.sh [BUILD_DIR] [KQ3U|KQ4U|KQ5U|QZ-KQ3U|QZ-LPT|both] [read_positions options...]
#
# BUILD_DIR defaults to ./build, the adapter choice to both (KQ3U, then KQ4U, then the QZ
# program through both of its emulated adapters); e.g.
#   examples/run-emulated.sh build KQ4U --count 20 --eds-bytes 64
# QZ-KQ3U and QZ-LPT run qz_read_positions, the C program over libQZ2WQ_interface.so, with a
# moving QZ chip behind a master 131/1: through the emulated KQ3U (interface 4) and through
# the parallel-port emulator (interface 1, port 0x378); its options are the positional
# INTERFACE PORT COUNT of the program, given here by the choice.
set -euo pipefail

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

settings="$build_dir/examples/emulated-adapters.env"
if [[ ! -f $settings ]]; then
    echo "run-emulated.sh: $settings missing: configure and build $build_dir first" >&2
    exit 2
fi
# shellcheck source=/dev/null
source "$settings"
for file in "$READ_POSITIONS" "$FTDI_EMULATOR_DIR/libftd2xx.so" "${USB_EMULATOR_PRELOAD##*:}"; do
    if [[ ! -e $file ]]; then
        echo "run-emulated.sh: $file missing: cmake --build $build_dir --target emulated_example" >&2
        exit 2
    fi
done

run_kq3u() {
    LD_LIBRARY_PATH="$FTDI_EMULATOR_DIR${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" KQ3SIM_SCENARIO=moving \
        "$READ_POSITIONS" --adapter KQ3U "$@"
}

run_kq4() {
    local product=$1
    shift
    LD_PRELOAD="$USB_EMULATOR_PRELOAD" KQ4SIM_SCENARIO=moving KQ4SIM_PRODUCT="$product" \
        "$READ_POSITIONS" --adapter "$product" "$@"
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
    KQ3U) run_kq3u "$@" ;;
    KQ4U | KQ5U) run_kq4 "$adapters" "$@" ;;
    both)
        run_kq3u "$@"
        echo
        run_kq4 KQ4U "$@"
        echo
        run_qz 4
        echo
        run_qz 1
        ;;
    *)
        echo "run-emulated.sh: adapter $adapters: KQ3U, KQ4U, KQ5U, QZ-KQ3U, QZ-LPT or both" >&2
        exit 2
        ;;
esac
