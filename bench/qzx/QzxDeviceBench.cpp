// The QZX device object through the emulated KQ3U with a QZX chip model: the master
// configuration with nothing changed (no master access), and a three-register parameter set
// with verify next to the same six slave register accesses made on the BiSS layer directly;
// the device layer's cost is the difference.
// Run: LD_LIBRARY_PATH=<folder of the ftd2xx emulator>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "biss/connection/BISS_2WQ_interface.h"
#include "qzx/QZX.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "sim/qzx/QzxChip.h"

namespace {

constexpr uint32_t kq3u = 4;

void check(int code, const char* what) {
    if (code != 0) {
        throw std::runtime_error(std::string(what) + " failed with " + std::to_string(code));
    }
}

// A parameter of the chip that spans three registers, and its first register.
std::pair<uint32_t, uint8_t> threeRegisterParameter() {
    QZXDataClass data;
    data.eSetRamValue(QZXDataClass::kVersionRegister, 0x4C);
    data.vSetParamDefs();
    for (uint32_t p = 0; p < QZXDataClass::kParamCount; ++p) {
        uint8_t first = 0;
        uint8_t count = 0;
        if (data.eSetParam(p, 1, &first, &count) == eQZX_OK && count == 3) {
            return {p, first};
        }
    }
    throw std::runtime_error("no parameter of three registers");
}

class Rig {
public:
    Rig() {
        ftemu_reset();
        chip.setIdentification(0x47, 1);
        chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
        sim::kq3::attachToAdapter(0, device);
        qzx = sim::qzx::QzxChip::attachTo(chain->slave(0));
        check(object.eOpen(), "eOpen");
        check(object.eSetInterface(kq3u, ""), "eSetInterface");
        check(object.eReadVersion(), "eReadVersion");
        check(object.eReadParams(), "eReadParams");
    }
    ~Rig() {
        sim::kq3::detachFromAdapter(0);
        ftemu_reset();
    }
    double spiWrites() { return ftemu::callCount("FT_Write"); }
    double slaveAccesses() { return static_cast<double>(chain->slave(0).accessLog().size()); }

    std::shared_ptr<biss_sim::SlaveChain> chain = std::make_shared<biss_sim::SlaveChain>(1);
    sim::kq3::Kq3Chip chip;
    sim::kq3::Kq3SpiDevice device{chip};
    std::shared_ptr<sim::qzx::QzxChip> qzx;
    QZXClass object;
};

void BM_ConfigBissUnchanged(benchmark::State& state) {
    Rig rig;
    check(static_cast<int>(rig.object.ulConfigBiss(eCONFIG_SENSOR, 30)), "ulConfigBiss");
    const double before = rig.spiWrites();
    for (auto _ : state) {
        benchmark::DoNotOptimize(rig.object.ulConfigBiss(eCONFIG_SENSOR, 30));
    }
    state.counters["masterWritesPerCall"] =
        benchmark::Counter((rig.spiWrites() - before) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ConfigBissUnchanged);

void BM_SetParamVerifyThreeRegisters(benchmark::State& state) {
    Rig rig;
    const auto [parameter, first] = threeRegisterParameter();
    uint32_t value = 1;
    check(rig.object.eSetParam(parameter, value, 2), "eSetParam");
    rig.chain->slave(0).clearAccessLog();
    const double writesBefore = rig.spiWrites();
    for (auto _ : state) {
        value ^= 1;
        check(rig.object.eSetParam(parameter, value, 2), "eSetParam");
        if (rig.chain->slave(0).accessLog().size() > 60000) {
            state.PauseTiming();
            rig.chain->slave(0).clearAccessLog();
            state.ResumeTiming();
        }
    }
    state.counters["spiWritesPerCall"] =
        benchmark::Counter((rig.spiWrites() - writesBefore) / static_cast<double>(state.iterations()));
    // Slave register bytes moved per touched register in one call.
    rig.chain->slave(0).clearAccessLog();
    check(rig.object.eSetParam(parameter, value, 2), "eSetParam");
    state.counters["accessesPerRegister"] = benchmark::Counter(rig.slaveAccesses() / 3.0);
    state.counters["parameter"] = parameter;
    state.counters["firstRegister"] = first;
}
BENCHMARK(BM_SetParamVerifyThreeRegisters)->Unit(benchmark::kMicrosecond);

// The same six accesses (write, read back, three times) on the BiSS layer alone.
void BM_SameAccessesOnTheBissLayer(benchmark::State& state) {
    Rig rig;
    const auto [parameter, first] = threeRegisterParameter();
    check(rig.object.eSetParam(parameter, 1, 2), "eSetParam");
    const uint32_t handle = rig.object.ulBissHandle;
    const double writesBefore = rig.spiWrites();
    for (auto _ : state) {
        for (uint32_t r = first; r < first + 3u; ++r) {
            uint32_t data = 0;
            uint32_t count = 1;
            rig.object.eGetRegister(r, &data);
            check(BISS_WriteSlaveRegister(handle, 0, 0, r, &count, &data), "write");
            count = 1;
            check(BISS_ReadSlaveRegister(handle, 0, 0, r, &count, &data), "read");
        }
        if (rig.chain->slave(0).accessLog().size() > 60000) {
            state.PauseTiming();
            rig.chain->slave(0).clearAccessLog();
            state.ResumeTiming();
        }
    }
    state.counters["spiWritesPerCall"] =
        benchmark::Counter((rig.spiWrites() - writesBefore) / static_cast<double>(state.iterations()));
    state.counters["parameter"] = parameter;
}
BENCHMARK(BM_SameAccessesOnTheBissLayer)->Unit(benchmark::kMicrosecond);

// The device layer's own work of a set: the same parameter into the image only.
void BM_SetParamImageOnly(benchmark::State& state) {
    Rig rig;
    const auto [parameter, first] = threeRegisterParameter();
    uint32_t value = 1;
    const double writesBefore = rig.spiWrites();
    for (auto _ : state) {
        value ^= 1;
        benchmark::DoNotOptimize(rig.object.eSetParam(parameter, value, 0));
    }
    state.counters["spiWritesPerCall"] =
        benchmark::Counter((rig.spiWrites() - writesBefore) / static_cast<double>(state.iterations()));
    state.counters["firstRegister"] = first;
}
BENCHMARK(BM_SetParamImageOnly);

}  // namespace
