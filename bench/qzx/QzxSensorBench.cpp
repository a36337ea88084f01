// QZXClass::eReadSens in a loop through the emulated KQ3U and KQ4U with a QZX chip model, next
// to BISS_ReadSCD on the same configured connection: the device layer's CPU per call is the
// difference, and its transfers per call must be those of the one frame read (the master is
// configured once, not per call).
// Run: LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH=<folder of the ftd2xx emulator>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/connection/EmulatedConnection.h"
#include "biss/connection/BISS_2WQ_interface.h"
#include "qzx/QZX.h"
#include "sim/qzx/QzxChip.h"
#include "tests/biss/connection/RecordingMaster.h"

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

// A stand-in master that answers the identification, the chip's registers for slave 0 alone
// and every frame with a prepared one: the host's work per call without any emulator.
class PreparedSensorMaster : public connection_test::RecordingMaster {
public:
    explicit PreparedSensorMaster(std::shared_ptr<Script> script) : RecordingMaster(std::move(script)) {
        biss::SingleCycleDataFrame::DataChannel channel = connection_test::channelOf(0x1234 << 2, 11);
        frame.dataChannels.push_back(channel);
    }
    static unsigned char masterRegister(unsigned char address) {
        switch (address) {
            case 226: return 17;  // keeps what the selection test writes
            case 234: return 1;
            case 235: return 0x47;
            default: return 0;
        }
    }
    unsigned char readMasterRegister(unsigned char address) override { return masterRegister(address); }
    biss::SingleCycleDataFrame readSingleCycleDataFrame() override { return frame; }

private:
    biss::SingleCycleDataFrame frame;
};

class StandInRig {
public:
    StandInRig() {
        script->registers = [](unsigned char address) {
            return std::map<unsigned char, unsigned char>{{address, PreparedSensorMaster::masterRegister(address)}};
        };
        script->readBytes = [](unsigned char address, unsigned char count) {
            std::vector<unsigned char> bytes(count, 0);
            for (unsigned k = 0; k < count; ++k) {
                bytes[k] = address + k == 105 ? 0x4C : (address + k == 20 ? 4 : 0);
            }
            return bytes;
        };
        // Slave detection stops at slave 1.
        script->fault = [](const std::string& operation) {
            if (operation.rfind("readSlaveRegisters ", 0) == 0 && operation.compare(19, 2, "0 ") != 0) {
                throw std::runtime_error("no slave");
            }
        };
        check(object.eOpen(), "eOpen");
        check(object.eSetInterface(5, ""), "eSetInterface");
        check(object.eReadVersion(), "eReadVersion");
        check(object.eReadParams(), "eReadParams");
        if (object.ulSlaveCnt != 1) {
            throw std::runtime_error("slave count " + std::to_string(object.ulSlaveCnt));
        }
        read();
    }
    void read() {
        check(object.eReadSens(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6], &out[7], &out[8]),
              "eReadSens");
    }

    std::shared_ptr<connection_test::RecordingMaster::Script> script =
        std::make_shared<connection_test::RecordingMaster::Script>();
    std::unique_ptr<biss_2wq::BissHandleTestSeam::Guard> standIn = biss_2wq::BissHandleTestSeam::standIn(
        [this](uint32_t) { return std::make_unique<PreparedSensorMaster>(script); });
    QZXClass object;
    std::array<uint32_t, 9> out{};
};

void BM_ReadSensWithoutEmulator(benchmark::State& state) {
    StandInRig rig;
    const size_t calls = rig.script->calls.size();
    for (auto _ : state) {
        rig.read();
        benchmark::DoNotOptimize(rig.out);
    }
    // Master operations per call besides the frame (which the stand-in does not record).
    state.counters["masterCalls/call"] =
        static_cast<double>(rig.script->calls.size() - calls) / static_cast<double>(state.iterations());
    state.counters["position"] = rig.out[4];
}
BENCHMARK(BM_ReadSensWithoutEmulator);

void BM_ReadScdWithoutEmulator(benchmark::State& state) {
    StandInRig rig;
    std::array<uint32_t, 8> high{};
    std::array<uint32_t, 8> low{};
    uint32_t crc = 0;
    for (auto _ : state) {
        check(BISS_ReadSCD(rig.object.ulBissHandle, high.data(), low.data(), &crc, 0, nullptr), "BISS_ReadSCD");
        benchmark::DoNotOptimize(low);
    }
}
BENCHMARK(BM_ReadScdWithoutEmulator);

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
