// A 32-byte slave register read in mode 0 through the FTDI emulator: every bit of the
// control communication is one single-cycle frame chosen and checked by the master object.
// The "Replay" case sends the recorded FT_* calls of one read straight to the emulator, so
// the host's own cost per frame is the difference of the two divided by the frames.

#include <benchmark/benchmark.h>

#include <array>
#include <vector>

#include "qz/src/BissClass.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "bench/qz/CallReplay.h"
#include "tests/qz/src/Kq3UsbRig.h"
#include "usb/Ftdi.h"

namespace {

constexpr uint32_t kBytes = 32;

// One slave on a KQ3 master selected on interface 4, its channel configured, the line
// started; short slave time-outs so that each frame ends within the stream's polls.
bool prepare(qztest::Kq3UsbRig& rig, BissClass& master) {
    rig.chip.setIdentification(131, 1);
    rig.chip.setSlaveTimeout(2e-6);
    if (master.eSetInterface(4, "") != eBISS_OK) {
        return false;
    }
    BissConfigClass& c = master.config();
    c.eSetSlaveValue(0, 0, 32, 0);
    c.eSetSlaveValue(0, 1, 0x43, 0);
    c.eSetSlaveValue(0, 2, 1, 0);
    master.vSetSlaveCount(1);
    for (uint8_t k = 0; k < kBytes; ++k) {
        rig.chain->slave(0).setRegisterValue(k, static_cast<uint8_t>(0xA5 ^ k));
    }
    return master.eWriteMasterParams(false) == eBISS_OK && master.eInitBissComm() == eBISS_OK;
}

bool readAll(BissClass& master, uint32_t n) {
    std::array<uint32_t, kBytes> data{};
    uint32_t count = n;
    return master.eReadSlaveRegister(0, 0, 0, &count, data.data()) == eBISS_OK && count == n &&
           data[n - 1] == (0xA5u ^ (n - 1));
}

void BM_ModeZeroRead32Bytes(benchmark::State& state) {
    qztest::Kq3UsbRig rig(1);
    BissClass master;
    if (!prepare(rig, master) || !readAll(master, 1)) {
        state.SkipWithError("set-up failed");
        return;
    }
    rig.chip.resetCounters();
    readAll(master, 1);
    const double firstByteFrames = rig.chip.counters().singleFrames;
    rig.chip.resetCounters();
    double failures = 0;
    double reads = 0;
    for (auto _ : state) {
        failures += readAll(master, kBytes) ? 0 : 1;
        ++reads;
        ftemu_clear_records();
        rig.chip.clearFrameLog();
    }
    const double frames = rig.chip.counters().singleFrames / reads;
    state.counters["frames/read"] = frames;
    state.counters["frames/byte"] = frames / kBytes;
    state.counters["frames of one byte"] = firstByteFrames;
    state.counters["failed reads"] = failures;
    state.counters["time/frame"] = benchmark::Counter(frames * reads, benchmark::Counter::kIsRate |
                                                                          benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModeZeroRead32Bytes)->Unit(benchmark::kMillisecond);

void BM_ModeZeroRead32BytesReplay(benchmark::State& state) {
    qztest::Kq3UsbRig rig(1);
    std::vector<ftemu::Call> calls;
    double frames = 0;
    {
        BissClass master;
        if (!prepare(rig, master)) {
            state.SkipWithError("set-up failed");
            return;
        }
        ftemu_clear_records();
        rig.chip.resetCounters();
        if (!readAll(master, kBytes)) {
            state.SkipWithError("read failed");
            return;
        }
        frames = rig.chip.counters().singleFrames;
        calls = ftemu::calls();
    }
    Ftdi ftdi;
    ftdi.open("KQ3U A");
    ftdi.setBitMode(0, 0);
    ftdi.setBitMode(0, 2);
    std::vector<unsigned char> reply(1 << 16);
    for (auto _ : state) {
        qzbench::replayCalls(ftdi, calls, reply);
        ftemu_clear_records();
        rig.chip.clearFrameLog();
    }
    ftdi.close();
    state.counters["frames/read"] = frames;
    state.counters["time/frame"] =
        benchmark::Counter(frames * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModeZeroRead32BytesReplay)->Unit(benchmark::kMillisecond);

}  // namespace
