// Configuring a 3-channel KQ3 master from scratch: driver construction, clocks,
// frame rate, protocols, line driver and three data channels. Once through the
// FTDI emulator with the KQ3 chip model (round trips per configuration), once
// over a link that only counts, which leaves the driver's own CPU time.

#include "biss/master/Kq3.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "tests/biss/master/Kq3EmulatedRig.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using biss::master::Kq3;
using biss::master::Kq3Registers;

// Three slaves as a connection layer would push them.
void configure(Kq3& kq3) {
    kq3.setMasterClock(2500000.0);
    kq3.setFrameRate(4000.0);
    kq3.setBissBRegisterCommunicationClockDivisor(8.0);
    kq3.setProtocol(biss::Protocol::bissC);
    kq3.setRegisterProtocol(biss::RegisterProtocol::controlCommunication);
    kq3.configurePhysicalInterface(biss::PhysicalInterface::rs422);
    for (int i = 0; i < 3; ++i) {
        kq3.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
    }
    kq3.initPhysicalDataChannel();
}

// Counts register operations and answers reads with zeros.
class CountingLink : public biss::master::RegisterCommunication<Kq3Registers> {
public:
    void init() override { ++operations; }
    void writeRegisters(const Kq3Registers&) override { ++operations; }
    Kq3Registers readRegisters(const std::vector<unsigned char>& addresses) override {
        ++operations;
        Kq3Registers registers;
        for (const unsigned char a : addresses) {
            registers.setRegisterValue(a, 0);
        }
        return registers;
    }
    std::vector<Kq3Registers> readMultiCycleRegisters(const std::vector<unsigned char>& addresses,
                                                      uint32_t count) override {
        return std::vector<Kq3Registers>(count, readRegisters(addresses));
    }
    void writeRegistersSequence(const std::vector<Kq3Registers>&) override { ++operations; }
    void writeRegistersSequence(const std::vector<Kq3Registers>&, double) override { ++operations; }
    uint64_t operations = 0;
};

void BM_Kq3ConfigureThroughEmulator(benchmark::State& state) {
    kq3test::Kq3EmulatedRig rig(3);
    rig.openLink();
    uint64_t writes = 0;
    uint64_t reads = 0;
    for (auto _ : state) {
        ftemu_clear_records();
        Kq3 kq3(rig.link.get());
        configure(kq3);
        writes += ftemu::callCount("FT_Write");
        reads += ftemu::callCount("FT_Read");
    }
    state.counters["FT_Write/config"] = benchmark::Counter(static_cast<double>(writes) / state.iterations());
    state.counters["FT_Read/config"] = benchmark::Counter(static_cast<double>(reads) / state.iterations());
    state.counters["misuse"] = rig.chip.misuseCount();
    rig.closeDriver();
    rig.detachChip();
}
BENCHMARK(BM_Kq3ConfigureThroughEmulator)->Unit(benchmark::kMicrosecond);

void BM_Kq3ConfigureDriverOnly(benchmark::State& state) {
    CountingLink link;
    for (auto _ : state) {
        link.operations = 0;
        Kq3 kq3(&link);
        configure(kq3);
        benchmark::DoNotOptimize(kq3.physicalDataChannelParameters());
    }
    state.counters["register operations/config"] = static_cast<double>(link.operations);
}
BENCHMARK(BM_Kq3ConfigureDriverOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
