// Interface 5 of the older library's master object through our USBIO layer, the real
// libusb and the emulated adapter. Counters: OUT and IN bulk transfers per operation, as
// the adapter's device counts the URBs. The host's own cost is the CPU time beside that
// of the same bulk transfers made through the libusb binding alone (bench_usbio's
// BM_MasterRegisterReadThroughBinding).
#include "qz/src/BissClass.h"
#include "sim/usbio/UsbioAdapter.h"

#include <benchmark/benchmark.h>

#include <exception>
#include <memory>
#include <vector>

namespace {

struct MasterBench {
    MasterBench() : adapter(testbed, {}) {
        adapter.attachSlaves(1);
        adapter.withChip([](sim::kq3::Kq3Chip& chip) { chip.setIdentification(82, 3); });
        adapter.withSlaves([](biss_sim::SlaveChain& chain) { chain.slave(0).setPosition(0x123456); });
        if (master.eSetInterface(5, "") != eBISS_OK) {
            return;
        }
        // Slave 0: 26 data bits and a 6-bit inverted CRC, 2 MHz.
        BissConfigClass& c = master.config();
        c.eSetSlaveValue(0, 0, 32, BissConfigClass::kFrameParameterTable);
        c.eSetSlaveValue(0, 1, 0x43, BissConfigClass::kFrameParameterTable);
        c.eSetSlaveValue(0, 2, 1, BissConfigClass::kFrameParameterTable);
        c.eSetSetting(4, 4);
        c.eSetSetting(6, 99);
        master.vSetSlaveCount(1);
        ready = master.eWriteMasterParams(false) == eBISS_OK;
    }
    ~MasterBench() { master.eSetInterface(0, ""); }

    sim::usb::UsbTestbed testbed;
    sim::usbio::UsbioAdapter adapter;
    BissClass master;
    bool ready = false;
};

std::unique_ptr<MasterBench> makeBench(benchmark::State& state) {
    try {
        auto bench = std::make_unique<MasterBench>();
        if (!bench->ready) {
            state.SkipWithError("emulated adapter not selected");
            return nullptr;
        }
        return bench;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

template <typename Operation>
void countTransfers(benchmark::State& state, MasterBench& bench, Operation operation) {
    const std::size_t urbsBefore = bench.adapter.usbDevice().submittedUrbs();
    const std::size_t requestsBefore = bench.adapter.requests().size();
    for (auto _ : state) {
        if (operation() != eBISS_OK) {
            state.SkipWithError("operation failed");
            return;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    const double requests = static_cast<double>(bench.adapter.requests().size() - requestsBefore);
    const double urbs = static_cast<double>(bench.adapter.usbDevice().submittedUrbs() - urbsBefore);
    state.counters["OUT"] = requests / iterations;
    state.counters["IN"] = (urbs - requests) / iterations;
    bench.adapter.clearLogs();
}

void BM_MasterObjectRegisterRead(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    uint32_t value = 0;
    countTransfers(state, *bench, [&]() { return bench->master.eReadMasterRegister(0xEB, &value); });
}
BENCHMARK(BM_MasterObjectRegisterRead)->UseRealTime();

// The single-cycle request is answered twice: at once and when the frame has ended.
void BM_MasterObjectSingleCycleRead(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    uint8_t data[64] = {};
    uint32_t status = 0;
    uint32_t mask = 0;
    countTransfers(state, *bench, [&]() { return bench->master.eUsbioReadScd(1, data, &status, &mask, 4); });
}
BENCHMARK(BM_MasterObjectSingleCycleRead)->UseRealTime();

// 1000 frames of 21 a block with three blocks in flight, then the stop.
void BM_MasterObjectSeries1000Frames(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    std::vector<uint32_t> high(1000), low(1000), counter(1000), status(1000);
    countTransfers(state, *bench, [&]() {
        return bench->master.eUsbioReadScdSeries(1000, high.data(), low.data(), counter.data(), status.data());
    });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 1000);
}
BENCHMARK(BM_MasterObjectSeries1000Frames)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
