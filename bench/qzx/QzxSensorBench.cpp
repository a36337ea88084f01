// QZXClass::eReadSens in a loop through the emulated KQ3U and KQ4U with a QZX chip model, next
// to BISS_ReadSCD on the same configured connection: the device layer's CPU per call is the
// difference, and its transfers per call must be those of the one frame read (the master is
// configured once, not per call).
// Run: LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH=<folder of the ftd2xx emulator>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "bench/connection/EmulatedConnection.h"
#include "biss/connection/BISS_2WQ_interface.h"
#include "qzx/QZX.h"
#include "sim/qzx/QzxChip.h"

namespace {

using bench_connection::check;
using bench_connection::Emulation;

// The device on the adapter of `type` with the chip data read, and one read done.
class SensorRig {
public:
    explicit SensorRig(uint32_t type) : emulation(type, 1) {
        emulation.chip.setIdentification(0x47, 1);
        emulation.withSlaves([this](biss_sim::SlaveChain& c) {
            qzx = sim::qzx::QzxChip::attachTo(c.slave(0));
            qzx->setPosition(0x1234);
        });
        check(object.eOpen(), "eOpen");
        check(object.eSetInterface(type, ""), "eSetInterface");
        check(object.eReadVersion(), "eReadVersion");
        check(object.eReadParams(), "eReadParams");
        read();
    }
    void read() {
        check(object.eReadSens(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8]),
              "eReadSens");
    }

    Emulation emulation;
    std::shared_ptr<sim::qzx::QzxChip> qzx;
    QZXClass object;
    std::array<uint32_t, 9> out{};
};

void countPerCall(benchmark::State& state, SensorRig& rig, double transfersBefore, double roundTripsBefore) {
    const auto calls = static_cast<double>(state.iterations());
    state.counters["transfers/call"] = (rig.emulation.transfers() - transfersBefore) / calls;
    state.counters["roundTrips/call"] = (rig.emulation.roundTrips() - roundTripsBefore) / calls;
}

void readSens(benchmark::State& state, uint32_t type) {
    SensorRig rig(type);
    const double transfers = rig.emulation.transfers();
    const double roundTrips = rig.emulation.roundTrips();
    for (auto _ : state) {
        rig.read();
        benchmark::DoNotOptimize(rig.out);
    }
    countPerCall(state, rig, transfers, roundTrips);
    state.counters["position"] = rig.out[4];
}

// The frame read alone on the connection the device configured.
void readScd(benchmark::State& state, uint32_t type) {
    SensorRig rig(type);
    std::array<uint32_t, 8> high{};
    std::array<uint32_t, 8> low{};
    uint32_t crc = 0;
    const double transfers = rig.emulation.transfers();
    const double roundTrips = rig.emulation.roundTrips();
    for (auto _ : state) {
        const int status = BISS_ReadSCD(rig.object.ulBissHandle, high.data(), low.data(), &crc, 0, nullptr);
        if (status != 0) {
            int32_t number = 0;
            int32_t category = 0;
            char text[BISS_LAST_ERROR_TEXT_SIZE] = {};
            BISS_GetLastError(rig.object.ulBissHandle, &number, &category, text);
            state.SkipWithError((std::string("BISS_ReadSCD ") + std::to_string(status) + " " + text).c_str());
            break;
        }
        benchmark::DoNotOptimize(low);
    }
    countPerCall(state, rig, transfers, roundTrips);
}

void BM_ReadSensKq3u(benchmark::State& state) { readSens(state, 4); }
void BM_ReadScdKq3u(benchmark::State& state) { readScd(state, 4); }
void BM_ReadSensKq4u(benchmark::State& state) { readSens(state, 5); }
void BM_ReadScdKq4u(benchmark::State& state) { readScd(state, 5); }
BENCHMARK(BM_ReadSensKq3u)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadScdKq3u)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadSensKq4u)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadScdKq4u)->Unit(benchmark::kMicrosecond);

// The conversion alone: the chip's stored word into the six values.
void BM_ConvertSpecialFrame(benchmark::State& state) {
    SensorRig rig(4);
    std::array<uint32_t, 6> values{};
    for (auto _ : state) {
        rig.object.vConvSensData(&values[0], &values[1], &values[2], &values[3], &values[4], &values[5]);
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_ConvertSpecialFrame);

void BM_GrayToBin64(benchmark::State& state) {
    const UL64Class word(0x89ABCDEF, 0x01234567);
    UL64Class result;
    for (auto _ : state) {
        QZXClass::vGrayToBin(word, 63, 2, &result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_GrayToBin64);

}  // namespace
