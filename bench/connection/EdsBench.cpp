// BISS_ReadEdsParams and BISS_WriteEdsParams through both emulated adapters: slave frames and
// adapter round trips per call next to the register accesses the transfer needs (read: 0x41,
// two bank switches, 2 x 64 registers; write: 0x41, two switches, 128 bytes each written and
// read back), and the layer alone over a stand-in master, per register byte.
// Run: LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH=<folder of the ftd2xx emulator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EmulatedConnection.h"
#include "biss/connection/BISS_2WQ_interface.h"
#include "sim/biss/SlaveEds.h"
#include "tests/biss/connection/RecordingMaster.h"
#include "tests/biss/connection/EdsChecksums.h"

namespace {

using bench_connection::check;
using bench_connection::Connection;
using bench_connection::Emulation;

constexpr double registerBytesRead = 1 + 2 + 2 * 64;        // 0x41, two switches, both parts
constexpr double registerBytesWritten = 1 + 2 + 2 * 2 * 64;  // 0x41, two switches, 128 written and read

// A valid EDS: common part in bank 4 (EDS_LEN 1), BP part in bank 5 (BP_LEN 0).
biss_sim::EdsBytes benchEds() {
    biss_sim::EdsBytes eds{};
    for (unsigned i = 0; i < 63; ++i) {
        eds[i] = static_cast<uint8_t>(i * 3);
        eds[64 + i] = static_cast<uint8_t>(i * 5);
    }
    eds[1] = 1;
    eds[20] = 5;
    eds[65] = 0;
    connection_test::sealEds(eds);
    return eds;
}

uint64_t framesOf(Emulation& emulation) {
    uint64_t frames = 0;
    emulation.withSlaves([&frames](biss_sim::SlaveChain& c) { frames = c.frameCount(); });
    return frames;
}

template <typename Call>
void edsThroughTheLayer(benchmark::State& state, uint32_t type, double registerBytes, Call call) {
    Emulation emulation(type, 1);
    emulation.withSlaves([](biss_sim::SlaveChain& c) { biss_sim::placeEds(c.slave(0), 4, benchEds()); });
    const Connection connection(type, 1);
    check(BISS_ReadEdsParams(connection.handle, 0), "BISS_ReadEdsParams");
    const double trips = emulation.roundTrips();
    const uint64_t frames = framesOf(emulation);
    for (auto _ : state) {
        check(call(connection.handle, 0), "EDS transfer");
    }
    const auto calls = static_cast<double>(state.iterations());
    state.counters["roundTrips/call"] = (emulation.roundTrips() - trips) / calls;
    state.counters["slaveFrames/call"] = static_cast<double>(framesOf(emulation) - frames) / calls;
    state.counters["registerBytes/call"] = registerBytes;
}

void BM_ReadEdsKq3u(benchmark::State& state) { edsThroughTheLayer(state, 4, registerBytesRead, BISS_ReadEdsParams); }
void BM_ReadEdsKq4u(benchmark::State& state) { edsThroughTheLayer(state, 5, registerBytesRead, BISS_ReadEdsParams); }
void BM_WriteEdsKq3u(benchmark::State& state) {
    edsThroughTheLayer(state, 4, registerBytesWritten, BISS_WriteEdsParams);
}
void BM_WriteEdsKq4u(benchmark::State& state) {
    edsThroughTheLayer(state, 5, registerBytesWritten, BISS_WriteEdsParams);
}
BENCHMARK(BM_ReadEdsKq3u)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadEdsKq4u)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteEdsKq3u)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteEdsKq4u)->Unit(benchmark::kMicrosecond);

// A stand-in slave behind the recording master: its banks answer reads and take writes, so the
// layer's own cost shows without an emulator. Its record is cleared after each call.
class StandInSlave {
public:
    StandInSlave() {
        const biss_sim::EdsBytes eds = benchEds();
        std::copy(eds.begin(), eds.begin() + 64, banks[4].begin());
        std::copy(eds.begin() + 64, eds.end(), banks[5].begin());
        fixed[1] = 4;  // 0x41
        script->writeCount = [this](const std::vector<unsigned char>& bytes) {
            store(bytes);
            return static_cast<unsigned int>(bytes.size());
        };
        script->readBytes = [this](unsigned char address, unsigned char count) {
            std::vector<unsigned char> bytes(count);
            for (unsigned i = 0; i < count; ++i) {
                bytes[i] = value(static_cast<unsigned>(address + i));
            }
            return bytes;
        };
        script->fault = [this](const std::string& call) {
            if (call.rfind("writeSlaveRegisters", 0) == 0) {
                pendingAddress = static_cast<unsigned>(std::stoul(call.substr(call.find(' ', 20) + 1)));
                ++accesses;
            } else if (call.rfind("readSlaveRegisters", 0) == 0) {
                ++accesses;
            }
        };
    }

    unsigned char value(unsigned address) const {
        return address < 64 ? banks[fixed[0]][address] : fixed[address - 64];
    }
    void store(const std::vector<unsigned char>& bytes) {
        for (unsigned i = 0; i < bytes.size(); ++i) {
            const unsigned address = pendingAddress + i;
            (address < 64 ? banks[fixed[0]][address] : fixed[address - 64]) = bytes[i];
        }
    }

    std::shared_ptr<connection_test::RecordingMaster::Script> script =
        std::make_shared<connection_test::RecordingMaster::Script>();
    std::vector<std::array<unsigned char, 64>> banks = std::vector<std::array<unsigned char, 64>>(256);
    std::array<unsigned char, 64> fixed{};
    unsigned pendingAddress = 0;
    uint64_t accesses = 0;
};

template <typename Call>
void edsOverAStandIn(benchmark::State& state, double registerBytes, Call call) {
    StandInSlave slave;
    auto guard = biss_2wq::BissHandleTestSeam::standIn(
        [&slave](uint32_t) { return std::make_unique<connection_test::RecordingMaster>(slave.script); });
    uint32_t handle = 0;
    check(BISS_Open(&handle), "BISS_Open");
    check(BISS_SetInterface(handle, 5, ""), "BISS_SetInterface");
    check(BISS_ReadEdsParams(handle, 0), "BISS_ReadEdsParams");
    slave.accesses = 0;
    for (auto _ : state) {
        check(call(handle, 0), "EDS transfer");
        state.PauseTiming();
        slave.script->calls.clear();
        state.ResumeTiming();
    }
    const auto calls = static_cast<double>(state.iterations());
    state.counters["masterAccesses/call"] = static_cast<double>(slave.accesses) / calls;
    state.counters["ns/registerByte"] = benchmark::Counter(registerBytes * calls, benchmark::Counter::kIsRate |
                                                                                      benchmark::Counter::kInvert);
    BISS_Close(handle);
}

void BM_ReadEdsLayerOnly(benchmark::State& state) { edsOverAStandIn(state, registerBytesRead, BISS_ReadEdsParams); }
void BM_WriteEdsLayerOnly(benchmark::State& state) {
    edsOverAStandIn(state, registerBytesWritten, BISS_WriteEdsParams);
}
BENCHMARK(BM_ReadEdsLayerOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteEdsLayerOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
