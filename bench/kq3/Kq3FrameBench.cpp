// Single-cycle frames and slave register reads of the KQ3 driver through the FTDI
// emulator with the KQ3 chip model and one slave: host CPU and D2XX calls.

#include "biss/master/Kq3.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "tests/biss/master/Kq3EmulatedRig.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// The emulated rig with one data channel, ready for frames. open() must come first because it
// provides the kq3 the other calls use. The destructor closes the driver before detaching the
// chip, while the base's members still exist.
struct Bench : kq3test::Kq3EmulatedRig {
    Bench() {
        open();
        kq3->addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
        kq3->initPhysicalDataChannel();
        kq3->setFrameRate(10000.0);
        kq3->initCommunication();
    }
    ~Bench() {
        closeDriver();
        detachChip();
    }
    // D2XX calls per unit of work, recorded over the benchmark.
    void count(benchmark::State& state, double units) {
        // callCount covers everything since the last ftemu_clear_records, so a benchmark clears
        // after its setup and not inside its loop. The totals are then divided by all units of the
        // run.
        state.counters["FT_Write/unit"] = ftemu::callCount("FT_Write") / units;
        state.counters["FT_Read/unit"] = ftemu::callCount("FT_Read") / units;
        state.counters["misuse"] = chip.misuseCount();
    }
};

void BM_Kq3SingleCycleDataFrame(benchmark::State& state) {
    Bench bench;
    ftemu_clear_records();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.kq3->readSingleCycleDataFrame());
    }
    bench.count(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Kq3SingleCycleDataFrame)->Unit(benchmark::kMicrosecond);

void BM_Kq3SingleCycleDataFrames64(benchmark::State& state) {
    Bench bench;
    ftemu_clear_records();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.kq3->readSingleCycleDataFrames(64));
    }
    // A unit is one frame, not one burst: 10 iterations make 640 units, so a burst that took 2
    // writes would show 2 / 64 = 0.03125 writes per unit.
    bench.count(state, static_cast<double>(state.iterations()) * 64);
}
BENCHMARK(BM_Kq3SingleCycleDataFrames64)->Unit(benchmark::kMicrosecond);

void BM_Kq3SlaveRegisterRead64(benchmark::State& state) {
    Bench bench;
    // Argument 0 selects control communication and argument 1 BiSS B. The switch comes before the
    // records are cleared, so calls it may cause are not counted.
    bench.kq3->setRegisterProtocol(state.range(0) == 0 ? biss::RegisterProtocol::controlCommunication
                                                       : biss::RegisterProtocol::bissB);
    ftemu_clear_records();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.kq3->readSlaveRegisters(0, 0, 64));
    }
    // Here a unit is the whole 64-register read, so the counters are not per register.
    bench.count(state, static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Kq3SlaveRegisterRead64)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Answers every read at once with EOT set and all else 0: what is left is the
// driver's own work per frame.
class ReadyLink : public biss::master::RegisterCommunication<biss::master::Kq3Registers> {
public:
    void init() override {}
    void writeRegisters(const biss::master::Kq3Registers&) override { ++operations; }
    // Only the requested addresses are set: a request for 0xF0 and 0x00 gives 0x11 and 0x00. The
    // loop and the map it fills are part of the time measured for the driver.
    biss::master::Kq3Registers readRegisters(const std::vector<unsigned char>& addresses) override {
        ++operations;
        biss::master::Kq3Registers registers;
        for (const unsigned char a : addresses) {
            registers.setRegisterValue(a, a == 0xF0 ? 0x11 : 0x00);
        }
        return registers;
    }
    std::vector<biss::master::Kq3Registers> readMultiCycleRegisters(const std::vector<unsigned char>& addresses,
                                                                     uint32_t count) override {
        ++operations;
        // Builds one reply and copies it count times, so all cycles of a burst carry identical
        // registers.
        return std::vector<biss::master::Kq3Registers>(count, readRegisters(addresses));
    }
    // A sequence counts as one operation, however many register sets it holds.
    void writeRegistersSequence(const std::vector<biss::master::Kq3Registers>&) override { ++operations; }
    void writeRegistersSequence(const std::vector<biss::master::Kq3Registers>&, double) override { ++operations; }
    uint64_t operations = 0;
};

void BM_Kq3SingleCycleDataFrameDriverOnly(benchmark::State& state) {
    // Declared before the driver, which keeps a pointer to it, so it is destroyed after the
    // driver.
    ReadyLink link;
    biss::master::Kq3 kq3(&link);
    kq3.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
    kq3.initPhysicalDataChannel();
    // Drops the operations of the channel setup, so the counter below holds only those of the
    // frames. Unlike Bench, this setup neither sets a frame rate nor calls initCommunication.
    link.operations = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kq3.readSingleCycleDataFrame());
    }
    state.counters["register operations/frame"] = static_cast<double>(link.operations) / state.iterations();
}
BENCHMARK(BM_Kq3SingleCycleDataFrameDriverOnly)->Unit(benchmark::kMicrosecond);

void BM_Kq3SingleCycleDataFrames64DriverOnly(benchmark::State& state) {
    ReadyLink link;
    biss::master::Kq3 kq3(&link);
    kq3.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
    kq3.initPhysicalDataChannel();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kq3.readSingleCycleDataFrames(64));
    }
    // Reported as items per second, with a frame as the item: 1000 iterations count as 64000.
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_Kq3SingleCycleDataFrames64DriverOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
