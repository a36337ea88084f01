// One master register write and one read through each parallel-port wiring, with the KQ3
// chip model behind the emulated port. The "Replay" cases send the same port calls straight
// to the emulator, so the transport's own cost per access is the difference between an
// access and its replay.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qz/src/LptClass.h"
#include "sim/lpt/Kq3ChipPort.h"
#include "sim/lpt/LptEmulatorControl.h"

extern "C" {
void DlPortWritePortUchar(uint32_t port, uint8_t value);
uint8_t DlPortReadPortUchar(uint32_t port);
}

namespace {

constexpr uint8_t kAddress = 0xC1;
constexpr uint8_t kValue = 0xA1;

struct Rig {
    explicit Rig(lptemu_wiring wiring) {
        lptemu_reset();
        lptemu_attach(wiring, &port);
        lpt.bDriverBound();
    }
    ~Rig() { lptemu_reset(); }

    void access(lptemu_wiring wiring, bool write) {
        switch (wiring) {
        case LPTEMU_BUS_A:
            write ? lpt.vWriteRegister1(kAddress, kValue) : benchmark::DoNotOptimize(lpt.ucReadRegister1(kAddress));
            break;
        case LPTEMU_BUS_B:
            write ? lpt.vWriteRegister2(kAddress, kValue) : benchmark::DoNotOptimize(lpt.ucReadRegister2(kAddress));
            break;
        default:
            write ? lpt.vWriteRegister3(kAddress, kValue) : benchmark::DoNotOptimize(lpt.ucReadRegister3(kAddress));
            break;
        }
    }

    sim::kq3::Kq3Chip chip;
    lptemu::Kq3ChipPort port{chip};
    LptClass lpt{0x378};
};

void report(benchmark::State& state, uint32_t portAccesses, uint32_t registerAccesses, uint32_t misuse) {
    state.counters["port accesses/access"] = registerAccesses == 0 ? 0.0 : double(portAccesses) / registerAccesses;
    state.counters["misuse"] = misuse;
    state.counters["ns/access"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Access(benchmark::State& state, lptemu_wiring wiring, bool write) {
    Rig rig(wiring);
    for (auto _ : state) {
        rig.access(wiring, write);
    }
    lptemu_clear_records();
    rig.access(wiring, write);  // one more, counted alone
    report(state, lptemu_access_count(), lptemu_register_access_count(),
           lptemu_misuse_count() + rig.chip.misuseCount());
}

void Replay(benchmark::State& state, lptemu_wiring wiring, bool write) {
    Rig rig(wiring);
    lptemu_clear_records();
    rig.access(wiring, write);
    std::vector<lptemu_access> calls(lptemu_access_count());
    for (uint32_t i = 0; i < calls.size(); ++i) {
        lptemu_get_access(i, &calls[i]);
    }
    for (auto _ : state) {
        for (const lptemu_access& c : calls) {
            if (c.write != 0) {
                DlPortWritePortUchar(c.port, c.value);
            } else {
                benchmark::DoNotOptimize(DlPortReadPortUchar(c.port));
            }
        }
    }
    report(state, static_cast<uint32_t>(calls.size()), 1, lptemu_misuse_count() + rig.chip.misuseCount());
}

struct WiringCase {
    const char* name;
    lptemu_wiring wiring;
};

constexpr WiringCase kWirings[] = {
    {"interface1", LPTEMU_BUS_A},
    {"interface2", LPTEMU_BUS_B},
    {"interface3", LPTEMU_SERIAL},
};

const bool registered = [] {
    for (const WiringCase& w : kWirings) {
        for (const bool write : {true, false}) {
            const std::string suffix = std::string(w.name) + (write ? "_write" : "_read");
            benchmark::RegisterBenchmark(("Access/" + suffix).c_str(), Access, w.wiring, write);
            benchmark::RegisterBenchmark(("Replay/" + suffix).c_str(), Replay, w.wiring, write);
        }
    }
    return true;
}();

}  // namespace
