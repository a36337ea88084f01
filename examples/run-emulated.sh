#!/usr/bin/env bash
# Runs read_positions against the emulated adapters: the KQ3U through the FTDI emulator
# library with the moving KQ3U scenario, the KQ4U (or KQ5U) beneath the real libusb on
# umockdev with the moving KQ4U scenario.
#
#   examples/run-emulated.sh [BUILD_DIR] [KQ3U|KQ4U|KQ5U|both] [read_positions options...]
#
# BUILD_DIR defaults to ./build, the adapter choice to both (KQ3U, then KQ4U); e.g.
#   examples/run-emulated.sh build KQ4U --count 20 --eds-bytes 64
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

case $adapters in
    KQ3U) run_kq3u "$@" ;;
    KQ4U | KQ5U) run_kq4 "$adapters" "$@" ;;
    both)
        run_kq3u "$@"
        echo
        run_kq4 KQ4U "$@"
        ;;
    *)
        echo "run-emulated.sh: adapter $adapters: KQ3U, KQ4U, KQ5U or both" >&2
        exit 2
        ;;
esac
