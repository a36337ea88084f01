// Costs of the QZX chip image: a parameter read and write (each of the 124 in turn), the
// binary-text round trip of a 37-bit sensor value that every sensor read pays, and a parameter
// file saved (through the atomic replacement, fsync included) and loaded again.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "qzx/QZXdata/QZXDataClass.h"
#include "qzx/datalib/UL64Class.h"

namespace {

void BM_GetParamAll124(benchmark::State& state) {
    QZXDataClass data;
    for (uint32_t r = 0; r < 128; ++r) {
        data.eSetRamValue(r, (r * 0x9D + 0x35) & 0xFF);
    }
    for (auto _ : state) {
        for (uint32_t p = 0; p < QZXDataClass::kParamCount; ++p) {
            uint32_t value = 0;
            benchmark::DoNotOptimize(data.eGetParam(p, &value));
            benchmark::DoNotOptimize(value);
        }
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * QZXDataClass::kParamCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_GetParamAll124);

void BM_SetParamAll124(benchmark::State& state) {
    QZXDataClass data;
    data.eSetParam(11, 14, nullptr, nullptr);  // full resolution: parameters 6 and 9 take any 11-bit value
    uint32_t value = 0;
    for (auto _ : state) {
        for (uint32_t p = 0; p < QZXDataClass::kParamCount; ++p) {
            uint8_t first = 0;
            uint8_t count = 0;
            // Parameter 108 is the version register: writing it rebuilds the definitions, as in use.
            benchmark::DoNotOptimize(data.eSetParam(p, value & 1u, &first, &count));
            benchmark::DoNotOptimize(first);
        }
        ++value;
    }
    state.counters["ns_per_call"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * QZXDataClass::kParamCount,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}
BENCHMARK(BM_SetParamAll124);

void BM_BinaryTextRoundTrip37Bit(benchmark::State& state) {
    UL64Class frame(0x15u, 0x2468ACE1u);
    UL64Class back;
    for (auto _ : state) {
        benchmark::DoNotOptimize(frame);
        const std::string bits = frame.strGetValue(eFORMAT_BIN, 0, true);
        back.vSetValue(bits);
        benchmark::DoNotOptimize(back);
    }
}
BENCHMARK(BM_BinaryTextRoundTrip37Bit);

class BenchFolder {
public:
    BenchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzx-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~BenchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    std::string file(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void BM_ParamFileSaveAndLoad(benchmark::State& state) {
    const BenchFolder folder;
    const std::string file = folder.file("params.hex");
    QZXDataClass data;
    for (uint32_t r = 0; r < 128; ++r) {
        data.eSetRamValue(r, (r * 0x9D + 0x35) & 0xFF);
    }
    QZXDataClass loaded;
    for (auto _ : state) {
        if (data.eSaveParam(file.c_str()) != eQZX_OK || loaded.eLoadParam(file.c_str()) != eQZX_OK) {
            state.SkipWithError("parameter file failed");
            break;
        }
    }
}
BENCHMARK(BM_ParamFileSaveAndLoad)->Unit(benchmark::kMicrosecond);

void BM_ParamFileLoad(benchmark::State& state) {
    const BenchFolder folder;
    const std::string file = folder.file("params.hex");
    QZXDataClass data;
    data.eSaveParam(file.c_str());
    for (auto _ : state) {
        benchmark::DoNotOptimize(data.eLoadParam(file.c_str()));
    }
}
BENCHMARK(BM_ParamFileLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
