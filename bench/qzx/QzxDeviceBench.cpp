// The QZX device object through the emulated KQ3U with a QZX chip model: the master
// configuration with nothing changed (no master access), and a three-register parameter set
// with verify next to the same six slave register accesses made on the BiSS layer directly;
// the device layer's cost is the difference. The same set once more over a stand-in master
// that emulates nothing: the host's own CPU time of the call, all layers down to the driver.
// Run: LD_LIBRARY_PATH=<folder of the ftd2xx emulator>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "biss/connection/BISS_2WQ_interface.h"
#include "foundation/CommunicationInterfaceException.h"
#include "qzx/QZX.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "sim/qzx/QzxChip.h"
#include "tests/biss/connection/RecordingMaster.h"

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

// A master that only keeps the slave register bytes written to it and answers reads from
// them; the register-access calls leave no record.
class StoreOnlyMaster : public connection_test::RecordingMaster {
public:
    StoreOnlyMaster(std::shared_ptr<Script> script, std::array<unsigned char, 128>& registers)
        : RecordingMaster(std::move(script)), registers_(registers) {}

    void setRegisterProtocol(biss::RegisterProtocol) override {}
    void setFrameRate(double hertz) override { rate_ = hertz; }
    double getFrameRate() const override { return rate_; }
    void enableHoldCdm() override {}
    void disableHoldCdm() override {}
    void initPhysicalDataChannel() override {}
    unsigned int writeSlaveRegisters(unsigned char, unsigned char address,
                                     const std::vector<unsigned char>& bytes) override {
        for (size_t i = 0; i < bytes.size(); ++i) {
            registers_[(address + i) & 0x7F] = bytes[i];
        }
        ++accesses;
        return static_cast<unsigned int>(bytes.size());
    }
    std::vector<unsigned char> readSlaveRegisters(unsigned char slave, unsigned char address,
                                                  unsigned char count) override {
        if (slave != 0) {
            throw biss::exception::RegisterCommunicationFailed(std::string());  // one slave on the line
        }
        std::vector<unsigned char> bytes(count);
        for (size_t i = 0; i < count; ++i) {
            bytes[i] = registers_[(address + i) & 0x7F];
        }
        ++accesses;
        return bytes;
    }

    static inline uint64_t accesses = 0;

private:
    std::array<unsigned char, 128>& registers_;
    double rate_ = 0;
};

class StandInRig {
public:
    StandInRig() {
        registers[105] = 0x4C;
        registers[20] = 0x04;  // answers over BiSS
        script->registers = [](unsigned char address) {
            const unsigned char value = address == 234 ? 1 : address == 235 ? 0x47 : address == 226 ? 17 : 0;
            return std::map<unsigned char, unsigned char>{{address, value}};
        };
        check(object.eOpen(), "eOpen");
        check(object.eSetInterface(kq3u, ""), "eSetInterface");
        check(object.eReadVersion(), "eReadVersion");
        check(object.eReadParams(), "eReadParams");
    }

    std::shared_ptr<connection_test::RecordingMaster::Script> script =
        std::make_shared<connection_test::RecordingMaster::Script>();
    std::array<unsigned char, 128> registers{};
    std::unique_ptr<biss_2wq::BissHandleTestSeam::Guard> standIn = biss_2wq::BissHandleTestSeam::standIn(
        [this](uint32_t) { return std::make_unique<StoreOnlyMaster>(script, registers); });
    QZXClass object;
};

void BM_SetParamVerifyThreeRegistersHostOnly(benchmark::State& state) {
    StandInRig rig;
    const auto [parameter, first] = threeRegisterParameter();
    uint32_t value = 1;
    check(rig.object.eSetParam(parameter, value, 2), "eSetParam");
    const uint64_t before = StoreOnlyMaster::accesses;
    for (auto _ : state) {
        value ^= 1;
        check(rig.object.eSetParam(parameter, value, 2), "eSetParam");
        if (rig.script->calls.size() > 100000) {
            state.PauseTiming();
            rig.script->calls.clear();
            state.ResumeTiming();
        }
    }
    state.counters["slaveAccessesPerRegister"] = benchmark::Counter(
        static_cast<double>(StoreOnlyMaster::accesses - before) / (3.0 * static_cast<double>(state.iterations())));
    state.counters["firstRegister"] = first;
}
BENCHMARK(BM_SetParamVerifyThreeRegistersHostOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
