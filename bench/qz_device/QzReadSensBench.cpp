// QZ_ReadSens once the device is configured, through interface 4 (FTDI emulator) and
// interface 1 (parallel-port emulator), in SSI and in BiSS mode. Counters: transport calls
// per read, the thread's CPU time per read, and the host's own share of it: the whole read
// less the emulator's share, measured by sending the recorded transport calls of one read
// straight to the emulator.

#include <benchmark/benchmark.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "bench/qz/CallReplay.h"
#include "qz/QZinterface.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "sim/lpt/Kq3ChipPort.h"
#include "sim/lpt/LptEmulatorControl.h"
#include "sim/qz/QzChip.h"
#include "tests/qz/src/Kq3UsbRig.h"
#include "usb/Ftdi.h"

extern "C" {
void DlPortWritePortUchar(uint32_t port, uint8_t value);
uint8_t DlPortReadPortUchar(uint32_t port);
}

namespace {

constexpr uint8_t kSsiCode4 = 0x40;   // 13 single-turn bits, SSI
constexpr uint8_t kBissCode4 = 0x44;  // the same in BiSS mode
constexpr int kReplays = 2000;

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A QZ chip with 12 multi-turn bits behind the master, the handle selected, the chip's
// parameters read and one read done, so that the frame configuration has run.
class Bench {
public:
    Bench(uint32_t interface, uint8_t mode) : usb(1) {
        lptemu_reset();
        chip = sim::qz::QzChip::attachTo(usb.chain->slave(0));
        chip->setRegister(19, 0xC3);
        chip->setRegister(20, mode);
        chip->setPosition(0x123456);
        usb.chip.setIdentification(131, 1);
        usb.chip.setSlaveTimeout(2e-6);
        if (interface == 1) {
            lptemu_attach(LPTEMU_BUS_A, &port);
        }
        std::array<uint32_t, 5> v{};
        ready = QZ_Open(&handle) == QZ_RESULT_OK && QZ_SetInterface(handle, interface, "0x378") == QZ_RESULT_OK &&
                QZ_ReadParams(handle) == QZ_RESULT_OK && QZ_ReadSens(handle, v.data()) == QZ_RESULT_OK;
        ftemu_clear_records();
        lptemu_clear_records();
    }
    ~Bench() {
        close();
        lptemu_reset();
    }
    // The adapter is free again for the replay.
    void close() {
        if (handle != 0) {
            QZ_Close(handle);
            handle = 0;
        }
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    qztest::Kq3UsbRig usb;
    lptemu::Kq3ChipPort port{usb.chip};
    std::shared_ptr<sim::qz::QzChip> chip;
    uint32_t handle = 0;
    bool ready = false;
};

// Times `reads` reads, then the emulator alone on the transport calls of one read.
template <typename Replay>
void measure(benchmark::State& state, Bench& b, Replay replay) {
    std::array<uint32_t, 5> v{};
    double failures = 0;
    const double start = threadCpuSeconds();
    int64_t reads = 0;
    for (auto _ : state) {
        failures += QZ_ReadSens(b.handle, v.data()) != QZ_RESULT_OK ? 1 : 0;
        benchmark::DoNotOptimize(v);
        ++reads;
        ftemu_clear_records();
        lptemu_clear_records();
    }
    const double perRead = (threadCpuSeconds() - start) / static_cast<double>(reads);
    state.counters["failed reads"] = failures;
    state.counters["total us/read"] = perRead * 1e6;
    b.close();
    const double emulator = replay();
    if (emulator >= 0) {
        state.counters["host us/read"] = (perRead - emulator) * 1e6;
        state.counters["emulator us/read"] = emulator * 1e6;
    }
}

void BM_QzReadSensFtdi(benchmark::State& state) {
    Bench b(4, static_cast<uint8_t>(state.range(0)));
    if (!b.ready) {
        state.SkipWithError("selection or first read failed");
        return;
    }
    std::array<uint32_t, 5> v{};
    QZ_ReadSens(b.handle, v.data());
    const std::vector<ftemu::Call> calls = ftemu::calls();
    double writes = 0;
    double readsCalls = 0;
    for (const ftemu::Call& c : calls) {
        writes += c.function == "FT_Write" ? 1 : 0;
        readsCalls += c.function == "FT_Read" ? 1 : 0;
    }
    state.counters["FT_Write/read"] = writes;
    state.counters["FT_Read/read"] = readsCalls;
    state.counters["FT_* calls/read"] = static_cast<double>(calls.size());
    ftemu_clear_records();
    // The register read of BiSS mode polls the master until its register engine is done:
    // replayed, those polls meet another chip state, so only SSI mode is replayed.
    const bool replayable = state.range(0) == kSsiCode4;
    measure(state, b, [&] {
        if (!replayable) {
            return -1.0;
        }
        Ftdi ftdi;
        ftdi.open("KQ3U A");
        ftdi.setBitMode(0, 0);
        ftdi.setBitMode(0, 2);  // MPSSE, as the transport leaves the adapter
        std::vector<unsigned char> reply(1 << 12);
        const double start = threadCpuSeconds();
        for (int i = 0; i < kReplays; ++i) {
            qzbench::replayCalls(ftdi, calls, reply);
            ftemu_clear_records();
        }
        const double seconds = (threadCpuSeconds() - start) / kReplays;
        ftdi.close();
        return seconds;
    });
}
BENCHMARK(BM_QzReadSensFtdi)->Arg(kSsiCode4)->Arg(kBissCode4)->ArgName("mode");

void BM_QzReadSensLpt(benchmark::State& state) {
    Bench b(1, static_cast<uint8_t>(state.range(0)));
    if (!b.ready) {
        state.SkipWithError("selection or first read failed");
        return;
    }
    std::array<uint32_t, 5> v{};
    QZ_ReadSens(b.handle, v.data());
    std::vector<lptemu_access> accesses(lptemu_access_count());
    for (uint32_t i = 0; i < accesses.size(); ++i) {
        lptemu_get_access(i, &accesses[i]);
    }
    state.counters["port accesses/read"] = static_cast<double>(accesses.size());
    lptemu_clear_records();
    measure(state, b, [&] {
        const double start = threadCpuSeconds();
        for (int i = 0; i < kReplays; ++i) {
            for (const lptemu_access& a : accesses) {
                if (a.write != 0) {
                    DlPortWritePortUchar(a.port, a.value);
                } else {
                    benchmark::DoNotOptimize(DlPortReadPortUchar(a.port));
                }
            }
            lptemu_clear_records();
        }
        return (threadCpuSeconds() - start) / kReplays;
    });
}
BENCHMARK(BM_QzReadSensLpt)->Arg(kSsiCode4)->Arg(kBissCode4)->ArgName("mode");

}  // namespace
