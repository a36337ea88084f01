/*
 * Entry point that libFuzzer calls with each input for checkConfig.
 */
#include "ConfigInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    qzx_fuzz::checkConfig(data, size);
    return 0;
}
