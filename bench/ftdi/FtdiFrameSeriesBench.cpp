// Building and flushing a series of 64 SPI frames through the emulated adapter.
// The "Replay" cases send the same FT_* calls straight to the emulator, so the
// host's own cost per frame is the difference between a series and its replay.

#include "sim/ftdi/FtdiEmulator.h"
#include "sim/ftdi/RegisterFileSpiDevice.h"
#include "usb/FtdiMPSSE.h"
#include "usb/FtdiMPSSEPin.h"
#include "usb/FtdiMPSSESpiMode.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// Sets the series length for the whole file: readFrames builds this many frames, report divides by
// it and transferMessage gets it as its step count. The steps are sized from the frame list, so
// readFrames must return exactly this many.
constexpr int kFrames = 64;

// One emulated adapter with an SPI device on pin 3, built anew for each benchmark. The constructor
// resets the emulator first, so nothing from an earlier benchmark remains, and clears the records
// last, so the setup's own calls stay out of the first series.
struct Link {
    Link() {
        ftemu_reset();
        engine = std::make_unique<usb::FtdiMPSSE>();
        master = std::make_unique<usb::FtdiMPSSESpiMode>(*engine);
        chipSelect = std::make_unique<usb::FtdiMPSSEPin>(*engine, 3);
        chipSelect->configAsOutput(true);
        slave = &master->addSlave(*chipSelect);
        slave->setSlaveSelectInverted(true);
        slave->setClockFrequency(6e6);
        slave->deselectSlave();
        ftemu_attach_spi_device(0, 3, 1, &device);
        ftemu_clear_records();
    }
    // Tears down in reverse of construction: master and chipSelect were built on the engine and go
    // before it. The emulator was given a pointer to device, so it is reset here in the body,
    // while that member still exists.
    ~Link() {
        master.reset();
        chipSelect.reset();
        engine.reset();
        ftemu_reset();
    }
    ftemu::RegisterFileSpiDevice device;
    std::unique_ptr<usb::FtdiMPSSE> engine;
    std::unique_ptr<usb::FtdiMPSSESpiMode> master;
    std::unique_ptr<usb::FtdiMPSSEPin> chipSelect;
    // Not owned. It points at the slave that addSlave returned by reference, so it is usable only
    // while master lives.
    usb::FtdiMPSSESpiModeSlave* slave = nullptr;
};

std::vector<std::vector<unsigned char>> readFrames() {
    std::vector<std::vector<unsigned char>> frames;
    for (int i = 0; i < kFrames; ++i) {
        // Only the second byte differs between frames: frame 5 is 03 05 00 00. The cast would
        // repeat values from index 256 on.
        frames.push_back({0x03, static_cast<unsigned char>(i), 0x00, 0x00});
    }
    return frames;
}

void report(benchmark::State& state, const std::vector<ftemu::Call>& calls) {
    double writes = 0;
    double reads = 0;
    for (const auto& c : calls) {
        writes += c.function == "FT_Write" ? 1 : 0;
        reads += c.function == "FT_Read" ? 1 : 0;
    }
    // Both call counters are totals of one series and are not divided by the iterations, because
    // calls holds a single recorded series.
    state.counters["FT_Write/series"] = writes;
    state.counters["FT_Read/series"] = reads;
    // kIsRate divides the frame count by the measured time and kInvert turns that into time per
    // frame, held in seconds: 1000 iterations in 0.064 s are 64000 frames, or 1e-6 s each.
    state.counters["ns/frame"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Sends one series' recorded writes and reads again, straight to the emulator.
void replay(benchmark::State& state, const std::vector<ftemu::Call>& calls, Link& link) {
    Ftdi& ftdi = link.engine->ftdi();
    // Shared by all replayed reads, whose data is discarded. A recorded read may ask for at most
    // 65536 bytes.
    std::vector<unsigned char> buffer(1 << 16);
    for (auto _ : state) {
        // Calls go out in recorded order, so a read follows the writes that caused its reply.
        // Functions not named below are skipped, and their cost stays in the difference between
        // series and replay.
        for (const auto& c : calls) {
            unsigned int n = 0;
            if (c.function == "FT_Write") {
                // calls is const, so the bytes are copied to get a writable buffer. The copy is
                // timed as part of the replay.
                auto bytes = c.data;
                ftdi.write(bytes.data(), static_cast<unsigned int>(bytes.size()), &n);
            } else if (c.function == "FT_Read") {
                ftdi.read(buffer.data(), static_cast<unsigned int>(c.args[0]), &n);
            } else if (c.function == "FT_GetQueueStatus") {
                ftdi.getQueueStatus(&n);
            } else if (c.function == "FT_SetTimeouts") {
                ftdi.setTimeouts(static_cast<uint32_t>(c.args[0]), static_cast<uint32_t>(c.args[1]));
            }
        }
        // Keeps the emulator's records from growing with the iterations. runSeries clears inside
        // its timed loop too, so this cost is on both sides of the comparison.
        ftemu_clear_records();
    }
    report(state, calls);
}

std::vector<ftemu::Call> recordOnce(const std::function<void()>& series) {
    ftemu_clear_records();
    series();
    // The records are copied before the clear below empties them.
    auto calls = ftemu::calls();
    ftemu_clear_records();
    return calls;
}

// The series once per iteration, the records cleared after each; the call counts come
// from one recorded series.
template <typename Series>
void runSeries(benchmark::State& state, Series series) {
    // This untimed run also serves as a warm-up before the loop.
    const auto calls = recordOnce(series);
    for (auto _ : state) {
        series();
        ftemu_clear_records();
    }
    report(state, calls);
}

void BM_Transfers(benchmark::State& state) {
    Link link;
    const auto frames = readFrames();
    runSeries(state, [&] { benchmark::DoNotOptimize(link.slave->transfers(frames, -1.0)); });
}
BENCHMARK(BM_Transfers);

void BM_TransfersReplay(benchmark::State& state) {
    Link link;
    const auto frames = readFrames();
    const auto calls = recordOnce([&] { link.slave->transfers(frames, -1.0); });
    replay(state, calls, link);
}
BENCHMARK(BM_TransfersReplay);

// The steps hold raw pointers into frames and replies, so both must outlive them and must not be
// resized afterwards.
std::vector<spi::Transfer> messageSteps(const std::vector<std::vector<unsigned char>>& frames,
                                        std::vector<std::vector<unsigned char>>& replies) {
    std::vector<spi::Transfer> steps(frames.size());
    // Sized before any pointer is taken. Four bytes match the frames from readFrames; a longer
    // frame would need a longer reply, since length comes from the frame.
    replies.assign(frames.size(), std::vector<unsigned char>(4));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        steps[i].txBuffer = frames[i].data();
        steps[i].rxBuffer = replies[i].data();
        steps[i].length = static_cast<uint32_t>(frames[i].size());
        steps[i].changeChipSelect = true;
    }
    return steps;
}

void BM_TransferMessage(benchmark::State& state) {
    Link link;
    const auto frames = readFrames();
    std::vector<std::vector<unsigned char>> replies;
    auto steps = messageSteps(frames, replies);
    // Each iteration reuses the same steps and reply buffers, so their allocation is not timed.
    runSeries(state, [&] { benchmark::DoNotOptimize(link.slave->transferMessage(steps.data(), kFrames)); });
}
BENCHMARK(BM_TransferMessage);

void BM_TransferMessageReplay(benchmark::State& state) {
    Link link;
    const auto frames = readFrames();
    std::vector<std::vector<unsigned char>> replies;
    auto steps = messageSteps(frames, replies);
    const auto calls = recordOnce([&] { link.slave->transferMessage(steps.data(), kFrames); });
    replay(state, calls, link);
}
BENCHMARK(BM_TransferMessageReplay);

}  // namespace
