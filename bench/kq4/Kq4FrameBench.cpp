// Single-cycle frames and 64-frame bursts, KQ3 against KQ4 in one run: through their
// emulators at a USB latency of 125 us and 1 ms (transfers, round trips and frames per
// second of virtual time) and over transports that answer at once (the
// drivers' own host CPU per frame, without emulator and USB library).
// Run: LD_PRELOAD=libumockdev-preload.so.0 LD_LIBRARY_PATH=<folder of the ftd2xx emulator>

#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4.h"
#include "biss/master/kq4/Kq4ControllerInterface.h"
#include "biss/master/kq4/Kq4uUsbController.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "tests/biss/master/Kq3EmulatedRig.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

namespace kq4u = biss::master::controller::kq4u_usb_controller;
using RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;

// The same sensor and frame rate on both drivers (their default rates differ).
void sensorChannel(biss::Master& master) {
    master.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0xFFFF);
    master.initPhysicalDataChannel();
    master.setFrameRate(10'000);
    master.initCommunication();
}

// Each emulation charges the USB latency given in microseconds (state.range(0)) per
// round trip in its virtual time; the counters are per frame: USB transfers, round
// trips, frames per second of that virtual time and, for single frames, the rate the
// round trips alone allow (frames/s_usb_bound: what the latency leaves of a real adapter).
double usbBoundRate(benchmark::State& state, double roundTrips, double frames) {
    return frames / (roundTrips * static_cast<double>(state.range(0)) * 1e-6);
}

struct Kq3Emulation : kq3test::Kq3EmulatedRig {
    explicit Kq3Emulation(benchmark::State& state) {
        open();
        ftemu_set_usb_latency(kq3test::kAdapter, static_cast<uint32_t>(state.range(0)));
        sensorChannel(*kq3);
        ftemu_clear_records();
        startTicks = ftemu::state(kq3test::kAdapter).time;
    }
    ~Kq3Emulation() {
        closeDriver();
        detachChip();
    }
    void count(benchmark::State& state, double frames) {
        constexpr double kTicksPerSecond = 6e6;
        const double seconds = static_cast<double>(ftemu::state(kq3test::kAdapter).time - startTicks) / kTicksPerSecond;
        state.counters["transfers/frame"] = (ftemu::callCount("FT_Write") + ftemu::callCount("FT_Read")) / frames;
        state.counters["round_trips/frame"] = ftemu::roundTrips() / frames;
        state.counters["frames/s_virtual"] = frames / seconds;
    }
    uint64_t startTicks = 0;
};

struct Kq4Emulation {
    explicit Kq4Emulation(benchmark::State& state) {
        adapter.setUsbLatency(static_cast<uint64_t>(state.range(0)) * 1000);
        adapter.attachSlaves(1);
        kq4 = std::make_unique<biss::master::Kq4>(controller.get());
        sensorChannel(*kq4);
        startTransfers = adapter.usbDevice().submittedUrbs();
        startRoundTrips = adapter.roundTrips();
        startNs = adapter.virtualNanoseconds();
    }
    ~Kq4Emulation() {
        kq4.reset();
        controller.reset();
    }
    // The virtual time is the chip's clock: the real time the driver, its sleeps and
    // the emulator (about a millisecond per transfer pair under the USB emulation)
    // took, plus the latency charged; a lower bound of a real adapter's rate.
    void count(benchmark::State& state, double frames) {
        const double seconds = static_cast<double>(adapter.virtualNanoseconds() - startNs) * 1e-9;
        state.counters["transfers/frame"] =
            static_cast<double>(adapter.usbDevice().submittedUrbs() - startTransfers) / frames;
        state.counters["round_trips/frame"] = static_cast<double>(adapter.roundTrips() - startRoundTrips) / frames;
        state.counters["frames/s_virtual"] = frames / seconds;
    }

    sim::usb::UsbTestbed testbed;
    sim::kq4u::Kq4uDevice adapter{testbed};
    std::unique_ptr<biss::master::controller::Kq4uUsbController> controller =
        std::make_unique<biss::master::controller::Kq4uUsbController>(kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "");
    std::unique_ptr<biss::master::Kq4> kq4;
    std::size_t startTransfers = 0;
    std::uint64_t startRoundTrips = 0;
    std::uint64_t startNs = 0;
};

// High-speed microframe and full-speed frame, in microseconds.
void usbLatencies(benchmark::internal::Benchmark* bench) {
    bench->ArgName("latency_us")->Arg(125)->Arg(1000)->Unit(benchmark::kMicrosecond);
}

void BM_Kq3SingleCycleDataFrame(benchmark::State& state) {
    Kq3Emulation bench(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.kq3->readSingleCycleDataFrame());
    }
    bench.count(state, static_cast<double>(state.iterations()));
    state.counters["frames/s_usb_bound"] =
        usbBoundRate(state, ftemu::roundTrips(), static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Kq3SingleCycleDataFrame)->Apply(usbLatencies);

void BM_Kq4SingleCycleDataFrame(benchmark::State& state) {
    Kq4Emulation bench(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.kq4->readSingleCycleDataFrame());
    }
    bench.count(state, static_cast<double>(state.iterations()));
    state.counters["frames/s_usb_bound"] =
        usbBoundRate(state, static_cast<double>(bench.adapter.roundTrips() - bench.startRoundTrips),
                     static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Kq4SingleCycleDataFrame)->Apply(usbLatencies);

void BM_Kq3SingleCycleDataFrames64(benchmark::State& state) {
    Kq3Emulation bench(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.kq3->readSingleCycleDataFrames(64));
    }
    bench.count(state, static_cast<double>(state.iterations()) * 64);
}
BENCHMARK(BM_Kq3SingleCycleDataFrames64)->Apply(usbLatencies);

void BM_Kq4SingleCycleDataFrames64(benchmark::State& state) {
    Kq4Emulation bench(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(bench.kq4->readSingleCycleDataFrames(64));
    }
    bench.count(state, static_cast<double>(state.iterations()) * 64);
}
BENCHMARK(BM_Kq4SingleCycleDataFrames64)->Apply(usbLatencies);

// The KQ3 link answering at once with EOT set and all else 0.
class ReadyKq3Link : public biss::master::RegisterCommunication<biss::master::Kq3Registers> {
public:
    void init() override {}
    void writeRegisters(biss::master::Kq3Registers const&) override {}
    biss::master::Kq3Registers readRegisters(std::vector<unsigned char> const& addresses) override {
        biss::master::Kq3Registers registers;
        for (unsigned char const a : addresses) {
            registers.setRegisterValue(a, a == 0xF0 ? 0x11 : 0x00);
        }
        return registers;
    }
    std::vector<biss::master::Kq3Registers> readMultiCycleRegisters(std::vector<unsigned char> const& addresses,
                                                                     std::uint32_t count) override {
        return std::vector<biss::master::Kq3Registers>(count, readRegisters(addresses));
    }
    void writeRegistersSequence(std::vector<biss::master::Kq3Registers> const&) override {}
    void writeRegistersSequence(std::vector<biss::master::Kq3Registers> const&, double) override {}
};

void BM_Kq3SingleCycleDataFrameDriverOnly(benchmark::State& state) {
    ReadyKq3Link link;
    biss::master::Kq3 kq3(&link);
    kq3.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0xFFFF);
    kq3.initPhysicalDataChannel();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kq3.readSingleCycleDataFrame());
    }
}
BENCHMARK(BM_Kq3SingleCycleDataFrameDriverOnly)->Unit(benchmark::kMicrosecond);

void BM_Kq3SingleCycleDataFrames64DriverOnly(benchmark::State& state) {
    ReadyKq3Link link;
    biss::master::Kq3 kq3(&link);
    kq3.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0xFFFF);
    kq3.initPhysicalDataChannel();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kq3.readSingleCycleDataFrames(64));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 64,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Kq3SingleCycleDataFrames64DriverOnly)->Unit(benchmark::kMicrosecond);

// Answers at once: a status register with every flag good, INSTR done, data 0.
class ReadyController : public biss::master::Kq4::ControllerInterface {
public:
    void reset() override {}
    void clearInputBuffer() override {}
    RegisterMap writeKq4Registers(RegisterMap const& registers) override {
        if (frameTimeOutside != nullptr && registers.contains(0xF4) && (registers.getRegisterValue(0xF4) & 0x0E) != 0) {
            // The frame runs with the clock stopped: its estimate has passed when the
            // driver looks, so it needs no sleep and only its own work is timed.
            frameTimeOutside->PauseTiming();
            auto const until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
            while (std::chrono::steady_clock::now() < until) {
            }
            frameTimeOutside->ResumeTiming();
        }
        return registers;
    }
    RegisterMap readKq4Registers(std::vector<unsigned char> const& addresses) override {
        RegisterMap reply;
        for (unsigned char const a : addresses) {
            reply.registers.emplace_hint(reply.registers.end(), a, 0);
        }
        reply.setRegisterValue(0xF0, 0xFD);
        reply.setRegisterValue(0xF1, 0x02);
        return reply;
    }
    std::vector<RegisterMap> readMultiCycleKq4Registers(std::vector<unsigned char> const& addresses,
                                                        unsigned int frames, double, std::uint32_t) override {
        return std::vector<RegisterMap>(frames, readKq4Registers(addresses));
    }
    void enableTtl(bool) override {}
    bool isTtlEnabled() override { return false; }
    std::string getSerial() const override { return {}; }
    void reconnect() override {}

    benchmark::State* frameTimeOutside = nullptr;
};

void BM_Kq4SingleCycleDataFrameDriverOnly(benchmark::State& state) {
    ReadyController controller;
    biss::master::Kq4 kq4(&controller);
    kq4.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0xFFFF);
    kq4.initPhysicalDataChannel();
    // Every frame estimate is at least 40 us, above the 10 us below which the driver
    // skips its sleep; the frame's time is kept out of the measurement instead.
    controller.frameTimeOutside = &state;
    for (auto _ : state) {
        benchmark::DoNotOptimize(kq4.readSingleCycleDataFrame());
    }
}
BENCHMARK(BM_Kq4SingleCycleDataFrameDriverOnly)->Unit(benchmark::kMicrosecond);

void BM_Kq4SingleCycleDataFrames64DriverOnly(benchmark::State& state) {
    ReadyController controller;
    biss::master::Kq4 kq4(&controller);
    kq4.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(0xFFFF);
    kq4.initPhysicalDataChannel();
    for (auto _ : state) {
        benchmark::DoNotOptimize(kq4.readSingleCycleDataFrames(64));
    }
    state.counters["per_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * 64,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Kq4SingleCycleDataFrames64DriverOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
