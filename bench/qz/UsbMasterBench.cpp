// The older library's interface 4 against the FTDI emulator and the KQ3 chip model: a
// single-cycle read of 3 slaves with the cached stream, and the master parameters written
// again unchanged. The "Replay" case sends the recorded FT_* calls of one read straight to
// the emulator, so the host's own cost per read is the difference between the two.

#include <benchmark/benchmark.h>

#include <vector>

#include "qz/src/BissClass.h"
#include "qz/src/UsbClass.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "bench/qz/CallReplay.h"
#include "tests/qz/src/Kq3UsbRig.h"
#include "usb/Ftdi.h"

namespace {

constexpr uint32_t kSlaves = 3;
constexpr uint32_t kClockSetting = 4;
constexpr uint32_t kInstruction = 4;

// Opened, three channels of the line model's slaves at the fastest master clock, one read
// done to build the stream, then the calls of one read with the cached stream recorded.
bool prepare(UsbClass& usb, std::vector<ftemu::Call>& calls) {
    if (!usb.bOpen(UsbClass::kAdapterDescription)) {
        return false;
    }
    for (uint8_t n = 0; n < kSlaves; ++n) {
        usb.eWriteMasterRegister(static_cast<uint8_t>(0xC0 + 4 * n), 0x40 + 25);
        usb.eWriteMasterRegister(static_cast<uint8_t>(0xC1 + 4 * n), 0xA1);
    }
    usb.eWriteMasterRegister(0xE6, 0x00);
    uint8_t data[8 * kSlaves];
    usb.eReadScd(data, nullptr, kSlaves, kClockSetting, kInstruction, 0, 0, nullptr);
    ftemu_clear_records();
    const bool read = usb.eReadScd(data, nullptr, kSlaves, kClockSetting, kInstruction, 0, 0, nullptr) == 0;
    calls = ftemu::calls();
    ftemu_clear_records();
    return read;
}

void countCalls(benchmark::State& state, const std::vector<ftemu::Call>& calls, double failures) {
    double writes = 0;
    double reads = 0;
    for (const ftemu::Call& c : calls) {
        writes += c.function == "FT_Write" ? 1 : 0;
        reads += c.function == "FT_Read" ? 1 : 0;
    }
    state.counters["FT_Write/read"] = writes;
    state.counters["FT_Read/read"] = reads;
    state.counters["failed reads"] = failures;
}

void BM_ReadScdCachedStream(benchmark::State& state) {
    qztest::Kq3UsbRig rig(kSlaves);
    UsbClass usb;
    std::vector<ftemu::Call> calls;
    if (!prepare(usb, calls)) {
        state.SkipWithError("open or first read failed");
        return;
    }
    uint8_t data[8 * kSlaves];
    double failures = 0;
    for (auto _ : state) {
        failures += usb.eReadScd(data, nullptr, kSlaves, kClockSetting, kInstruction, 0, 0, nullptr) != 0 ? 1 : 0;
        benchmark::DoNotOptimize(data);
        ftemu_clear_records();
    }
    countCalls(state, calls, failures);
}
BENCHMARK(BM_ReadScdCachedStream);

void BM_ReadScdCachedStreamReplay(benchmark::State& state) {
    qztest::Kq3UsbRig rig(kSlaves);
    std::vector<ftemu::Call> calls;
    {
        UsbClass usb;
        if (!prepare(usb, calls)) {
            state.SkipWithError("open or first read failed");
            return;
        }
    }
    Ftdi ftdi;
    ftdi.open(UsbClass::kAdapterDescription);
    ftdi.setBitMode(0, 0);
    ftdi.setBitMode(0, 2);
    std::vector<unsigned char> reply(1 << 12);
    for (auto _ : state) {
        qzbench::replayCalls(ftdi, calls, reply);
        ftemu_clear_records();
    }
    ftdi.close();
    countCalls(state, calls, 0);
}
BENCHMARK(BM_ReadScdCachedStreamReplay);

void BM_WriteMasterParamsUnchanged(benchmark::State& state) {
    qztest::Kq3UsbRig rig(kSlaves);
    rig.chip.setIdentification(132, 0);
    BissClass master;
    if (master.eSetInterface(4, "") != eBISS_OK) {
        state.SkipWithError("selection failed");
        return;
    }
    master.config().eSetSlaveValue(0, 0, 26, 0);
    master.config().eSetSlaveValue(0, 1, 0x43, 0);
    master.eWriteMasterParams(true);
    ftemu_clear_records();
    for (auto _ : state) {
        benchmark::DoNotOptimize(master.eWriteMasterParams(true));
    }
    state.counters["FT_* calls"] = ftemu_call_count();
}
BENCHMARK(BM_WriteMasterParamsUnchanged);

}  // namespace
