// The older library's configuration store: the EDS image as a register file.

#include <benchmark/benchmark.h>

#include <string>

#include "qz/src/BissConfigClass.h"
#include "tests/platform/TempFolder.h"

namespace {

void BM_EdsImageSaveAndReload(benchmark::State& state) {
    const qzx_test::TempFolder folder;
    const std::string file = folder.file("eds.hex");
    BissConfigClass config;
    for (uint32_t i = 0; i < BissConfigClass::kImageSize; ++i) {
        config.eSetImageValue(i, (i * 0x9D + 0x35) & 0xFF);
    }
    BissConfigClass loaded;
    for (auto _ : state) {
        if (config.eSaveImage(file.c_str()) != eBISS_OK || loaded.eLoadImage(file.c_str()) != eBISS_OK) {
            state.SkipWithError("EDS image file failed");
            break;
        }
    }
}
BENCHMARK(BM_EdsImageSaveAndReload)->Unit(benchmark::kMicrosecond);

void BM_EdsParamSetAndGet32Bit(benchmark::State& state) {
    BissConfigClass config;
    config.eSetSetting(17, 1);
    config.eSetEdsParam(18, 2);
    uint32_t value = 0x89ABCDEF;
    for (auto _ : state) {
        config.eSetEdsParam(65, value);
        config.eGetEdsParam(65, &value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_EdsParamSetAndGet32Bit);

}  // namespace
