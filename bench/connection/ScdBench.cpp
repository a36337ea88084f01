// BISS_ReadSCD through both emulated adapters with 1 and 3 slaves, next to the driver's own
// frame read on the same kind of stack: the layer's cost is the difference, and its transfers
// per call must equal the driver's. The layer alone over a stand-in master that hands out a
// prepared frame. And BISS_SaveMasterConfig, whose transfers must be those of 49 register reads.
// Run: LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH=<folder of the ftd2xx emulator>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "EmulatedConnection.h"
#include "biss/Master.h"
#include "biss/connection/BISSConnection.h"
#include "biss/connection/BISS_2WQ_interface.h"
#include "biss/connection/DriverStack.h"
#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4.h"
#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "tests/biss/connection/RecordingMaster.h"
#include "tests/platform/TempFolder.h"
#include "usb/FtdiMPSSE.h"

namespace {

using bench_connection::check;
using bench_connection::Connection;
using bench_connection::Emulation;

void scdThroughTheLayer(benchmark::State& state, uint32_t type) {
    const auto slaves = static_cast<unsigned>(state.range(0));
    Emulation emulation(type, slaves);
    const Connection connection(type, slaves);
    uint32_t high[8];
    uint32_t low[8];
    uint32_t crc = 0;
    const double before = emulation.transfers();
    for (auto _ : state) {
        check(BISS_ReadSCD(connection.handle, high, low, &crc, 0, nullptr), "BISS_ReadSCD");
        benchmark::DoNotOptimize(low);
    }
    state.counters["transfers/call"] = (emulation.transfers() - before) / static_cast<double>(state.iterations());
}

// The same stack, frame rate and channels, read by the driver itself.
void scdThroughTheDriver(benchmark::State& state, uint32_t type) {
    const auto slaves = static_cast<unsigned>(state.range(0));
    Emulation emulation(type, slaves);
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<biss::master::FtdiMpsseKq3RegisterCommunication> link;
    std::unique_ptr<biss::master::Kq3> kq3;
    std::unique_ptr<biss::master::controller::Kq4uUsbController> controller;
    std::unique_ptr<biss::master::Kq4> kq4;
    biss::Master* master = nullptr;
    if (type == 4) {
        biss_2wq::buildKq3uStack({engine, link, kq3});
        master = kq3.get();
    } else {
        biss_2wq::buildKq4uStack({controller, kq4}, biss_2wq::usbVendorIdSetting, biss_2wq::usbProductIdSetting5, "");
        master = kq4.get();
    }
    for (unsigned n = 0; n < slaves; ++n) {
        master->addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0x3F);
    }
    master->initPhysicalDataChannel();
    master->setFrameRate(10'000);
    master->initCommunication();
    const double before = emulation.transfers();
    for (auto _ : state) {
        benchmark::DoNotOptimize(master->readSingleCycleDataFrame());
    }
    state.counters["transfers/call"] = (emulation.transfers() - before) / static_cast<double>(state.iterations());
    biss_2wq::releaseKq4uStack({controller, kq4});
    biss_2wq::releaseKq3uStack({engine, link, kq3});
}

void BM_ReadScdKq3u(benchmark::State& state) { scdThroughTheLayer(state, 4); }
void BM_DriverFrameKq3u(benchmark::State& state) { scdThroughTheDriver(state, 4); }
void BM_ReadScdKq4u(benchmark::State& state) { scdThroughTheLayer(state, 5); }
void BM_DriverFrameKq4u(benchmark::State& state) { scdThroughTheDriver(state, 5); }
BENCHMARK(BM_ReadScdKq3u)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriverFrameKq3u)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadScdKq4u)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DriverFrameKq4u)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond);

// A stand-in whose frame read costs nothing but the copy of a prepared frame.
class PreparedFrameMaster : public connection_test::RecordingMaster {
public:
    PreparedFrameMaster(std::shared_ptr<Script> script, unsigned slaves) : RecordingMaster(std::move(script)) {
        for (unsigned n = 0; n < slaves; ++n) {
            biss::SingleCycleDataFrame::DataChannel channel;
            channel.data = BitVector::fromValue(0x48D15B + n, 26);
            channel.crcOk = true;
            frame.dataChannels.push_back(channel);
        }
    }
    biss::SingleCycleDataFrame readSingleCycleDataFrame() override { return frame; }

private:
    biss::SingleCycleDataFrame frame;
};

void BM_ReadScdLayerAlone(benchmark::State& state) {
    const auto slaves = static_cast<unsigned>(state.range(0));
    const auto script = std::make_shared<connection_test::RecordingMaster::Script>();
    const auto standIn = biss_2wq::BissHandleTestSeam::standIn(
        [&](uint32_t) { return std::make_unique<PreparedFrameMaster>(script, slaves); });
    uint32_t handle = 0;
    check(BISS_Open(&handle), "BISS_Open");
    check(BISS_SetInterface(handle, 5, ""), "BISS_SetInterface");
    for (uint32_t n = 0; n < slaves; ++n) {
        check(BISS_SetFrameParam(handle, n, eBISS_FRAME_TOTAL_LENGTH, 32), "BISS_SetFrameParam");
    }
    uint32_t high[8];
    uint32_t low[8];
    uint32_t crc = 0;
    for (auto _ : state) {
        check(BISS_ReadSCD(handle, high, low, &crc, 0, nullptr), "BISS_ReadSCD");
        benchmark::DoNotOptimize(low);
    }
    BISS_Close(handle);
}
BENCHMARK(BM_ReadScdLayerAlone)->Arg(1)->Arg(3);

void saveMasterConfig(benchmark::State& state, uint32_t type) {
    Emulation emulation(type, 1);
    const Connection connection(type, 1);
    const qzx_test::TempFolder folder;
    const std::string file = folder.file("master.txt");
    uint32_t value = 0;
    double before = emulation.transfers();
    check(BISS_ReadMasterRegister(connection.handle, 0xC0, &value), "BISS_ReadMasterRegister");
    const double perRead = emulation.transfers() - before;
    before = emulation.transfers();
    for (auto _ : state) {
        check(BISS_SaveMasterConfig(connection.handle, file.c_str()), "BISS_SaveMasterConfig");
    }
    const double perListing = (emulation.transfers() - before) / static_cast<double>(state.iterations());
    state.counters["transfers/listing"] = perListing;
    state.counters["register reads/listing"] = perListing / perRead;
}

void BM_SaveMasterConfigKq3u(benchmark::State& state) { saveMasterConfig(state, 4); }
void BM_SaveMasterConfigKq4u(benchmark::State& state) { saveMasterConfig(state, 5); }
BENCHMARK(BM_SaveMasterConfigKq3u)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveMasterConfigKq4u)->Unit(benchmark::kMicrosecond);

}  // namespace
