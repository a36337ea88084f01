// Host CPU per BISS_* call through the dispatcher, against the goal of 300 ns a call.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>

#include "biss/connection/BISS_2WQ_interface.h"
#include "biss/eds/EdsDataBase.h"

namespace {

class OpenConnection {
public:
    OpenConnection() {
        if (BISS_Open(&handle) != 0) {
            throw std::runtime_error("BISS_Open failed");
        }
    }
    ~OpenConnection() { BISS_Close(handle); }
    OpenConnection(const OpenConnection&) = delete;
    OpenConnection& operator=(const OpenConnection&) = delete;

    uint32_t handle = 0;
};

void BM_GetComParam(benchmark::State& state) {
    const OpenConnection connection;
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BISS_GetComParam(connection.handle, eBISS_FREQ_AGS, &value));
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_GetComParam);

void BM_SetEdsParamMtCnt(benchmark::State& state) {
    const OpenConnection connection;
    const auto mtCnt = static_cast<uint32_t>(biss::eds::DataBase::BP13::MT_CNT.id());
    uint32_t value = 0x01020304u;
    for (auto _ : state) {
        benchmark::DoNotOptimize(BISS_SetEdsParam(connection.handle, mtCnt, value++));
    }
}
BENCHMARK(BM_SetEdsParamMtCnt);

void BM_OpenClose(benchmark::State& state) {
    for (auto _ : state) {
        uint32_t handle = 0;
        benchmark::DoNotOptimize(BISS_Open(&handle));
        benchmark::DoNotOptimize(BISS_Close(handle));
    }
}
BENCHMARK(BM_OpenClose);

}  // namespace
