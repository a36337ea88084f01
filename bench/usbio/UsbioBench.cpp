// Requests of the USBIO packet protocol through our USBIO layer and the emulated adapter.
// Counters: OUT and IN bulk transfers per operation, as the adapter's device counts the
// URBs. The "Binding" cases make the same bulk transfers through usb::LibUsb alone, so
// the difference is the layer's own cost.
#include "sim/usbio/UsbioAdapter.h"
#include "usb/usbio/UsbioBuffer.h"
#include "usb/usbio/UsbioDevice.h"
#include "usb/usbio/UsbioDeviceList.h"
#include "usb/usbio/UsbioPipe.h"

#include <benchmark/benchmark.h>

#include <array>
#include <exception>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Both the layer cases and the binding cases use this limit, so their timings stay comparable;
// only the stream's block waits use a longer one.
constexpr std::uint32_t kTimeoutMs = 100;
// One master register read (VERSION) and one single-cycle read of three data bytes.
const Bytes kRegisterRead{0x02, 0x00, 0x15, 0x1F, 0xEB, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kSingleCycle{0x08, 0x00, 0x25, 0x1F, 0xF4, 0x04, 0x00, 0x00, 0x01, 0x00,
                         0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kSlaveChannel{0x08, 0x00, 0x25, 0x1F, 0xC0, 0x59, 0xC1, 0xA1, 0xE6, 0x04, 0xE8, 0x63, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kStreamStart{0x08, 0x00, 0xA7, 0x1F, 0xF4, 0x01, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
const Bytes kStreamStop{0x02, 0x00, 0x25, 0x1F, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

// Opens the emulated adapter through the USBIO layer. A failed step leaves ready false instead of
// throwing, so makeBench has to check it before any case uses the pipes.
struct AdapterBench {
    AdapterBench() : adapter(testbed, {}) {
        adapter.attachSlaves(1);
        // The chain stops at the first failure, and its order matters: open takes entry 0 of the
        // list just created, and the pipes are bound once the configuration is set. Bit 7 of a USB
        // endpoint address gives the direction, so 0x81 is IN endpoint 1 and 0x02 is OUT endpoint
        // 2.
        if (list.create(usbio::kBissAdapterClass) != usbio::kSuccess || device.open(0, list) != usbio::kSuccess ||
            device.setConfiguration({}) != usbio::kSuccess || in.bind(device, 0x81) != usbio::kSuccess ||
            out.bind(device, 0x02) != usbio::kSuccess) {
            return;
        }
        in.setupPipe(1000);
        ready = true;
        // This exchange runs during construction, before countTransfers takes its starting counts,
        // so it shows up in neither counter.
        send(kSlaveChannel);
        receive();
    }
    usbio::Status send(const Bytes& bytes) {
        std::uint32_t length = static_cast<std::uint32_t>(bytes.size());
        return out.write(bytes.data(), length, kTimeoutMs);
    }
    std::uint32_t receive() {
        // The length goes in as the 4096 bytes of room in reply and is looked at again only after
        // read has returned. Any status other than success gives 0.
        std::uint32_t length = static_cast<std::uint32_t>(reply.size());
        return in.read(reply.data(), length, kTimeoutMs) == usbio::kSuccess ? length : 0;
    }

    // Members are built in this order and destroyed in reverse: the adapter is constructed on the
    // testbed, and the pipes go before the device they are bound to.
    sim::usb::UsbTestbed testbed;
    sim::usbio::UsbioAdapter adapter;
    usbio::UsbioDeviceList list;
    usbio::UsbioDevice device;
    usbio::UsbioPipe in;
    usbio::UsbioPipe out;
    Bytes reply = Bytes(4096);
    bool ready = false;
};

// Both ways to fail, a false ready and an exception from the constructor, end as a skipped
// benchmark and a null pointer. The caller must then return without entering its loop.
std::unique_ptr<AdapterBench> makeBench(benchmark::State& state) {
    try {
        auto bench = std::make_unique<AdapterBench>();
        if (!bench->ready) {
            state.SkipWithError("emulated adapter not opened");
            return nullptr;
        }
        return bench;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return nullptr;
    }
}

// The same adapter opened through the libusb binding alone.
struct BindingBench {
    BindingBench() : adapter(testbed, {}) {
        adapter.attachSlaves(1);
        usb::libusb_device** devices = nullptr;
        // devices[0] is touched only when the list has at least one entry.
        if (lib.get_device_list(&devices) > 0 && lib.open(devices[0], &handle) == 0) {
            // libusb wants the interface claimed before its alternate setting is changed, so the
            // claim comes first and a failed claim skips the second call.
            ready = lib.claim_interface(handle, 0) == 0 && lib.set_interface_alt_setting(handle, 0, 1) == 0;
        }
        // The 1 drops the list's own device references. An open libusb handle keeps its own
        // reference, so the handle outlives the list.
        lib.free_device_list(devices, 1);
    }
    ~BindingBench() {
        // The test is on handle and not on ready: the device may have been opened although the
        // claim or the alternate setting failed, and it still has to be closed.
        if (handle != nullptr) {
            lib.release_interface(handle, 0);
            lib.close(handle);
        }
    }
    void send(const Bytes& bytes) {
        int sent = 0;
        // libusb takes a non-const pointer for both directions but only reads the buffer of an OUT
        // endpoint, so the constant request bytes are not changed.
        lib.bulk_transfer(handle, 0x02, const_cast<std::uint8_t*>(bytes.data()), static_cast<int>(bytes.size()),
                          &sent, kTimeoutMs);
    }
    int receive() {
        // Starting at 0 makes a transfer that moves no data return 0.
        int received = 0;
        lib.bulk_transfer(handle, 0x81, reply.data(), static_cast<int>(reply.size()), &received, kTimeoutMs);
        return received;
    }

    sim::usb::UsbTestbed testbed;
    sim::usbio::UsbioAdapter adapter;
    usb::LibUsb lib;
    usb::libusb_device_handle* handle = nullptr;
    Bytes reply = Bytes(4096);
    bool ready = false;
};

// Runs `operation` and reports the bulk transfers it made per iteration.
template <typename Operation>
void countTransfers(benchmark::State& state, AdapterBench& bench, Operation operation) {
    // Both counts are taken after the setup, so only the differences made by the loop are
    // reported.
    const std::size_t urbsBefore = bench.adapter.usbDevice().submittedUrbs();
    const std::size_t requestsBefore = bench.adapter.requests().size();
    for (auto _ : state) {
        operation();
    }
    const double iterations = static_cast<double>(state.iterations());
    const double requests = static_cast<double>(bench.adapter.requests().size() - requestsBefore);
    const double urbs = static_cast<double>(bench.adapter.usbDevice().submittedUrbs() - urbsBefore);
    state.counters["OUT"] = requests / iterations;
    // Each request counts as one OUT transfer and the remaining URBs count as IN. With 10
    // iterations, 10 requests and 20 URBs, OUT is 10 / 10 = 1 and IN is (20 - 10) / 10 = 1.
    state.counters["IN"] = (urbs - requests) / iterations;
}

void BM_MasterRegisterRead(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    countTransfers(state, *bench, [&]() {
        bench->send(kRegisterRead);
        benchmark::DoNotOptimize(bench->receive());
    });
}
// With real time the wall clock is measured, so time spent waiting for a reply counts as well as
// CPU time.
BENCHMARK(BM_MasterRegisterRead)->UseRealTime();

// The single-cycle request is answered twice: at once and when the frame has ended.
void BM_SingleCycleRead(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    countTransfers(state, *bench, [&]() {
        bench->send(kSingleCycle);
        // Both answers have to be read in the same iteration, or the second would be left for the
        // first receive of the next one.
        bench->receive();
        benchmark::DoNotOptimize(bench->receive());
    });
}
BENCHMARK(BM_SingleCycleRead)->UseRealTime();

// 1000 frames (44 blocks of 23) with three blocks in flight, then the stop.
void BM_Stream1000Frames(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    // 1000 / 23 is 43 in integer division, plus 1 gives 44 blocks, which is 1012 frames.
    constexpr int kBlocks = 1000 / 23 + 1;
    std::array<usbio::UsbioBuffer, 3> buffers{usbio::UsbioBuffer(512), usbio::UsbioBuffer(512),
                                              usbio::UsbioBuffer(512)};
    countTransfers(state, *bench, [&]() {
        bench->send(kStreamStart);
        for (int block = 0; block < 3; ++block) {
            bench->in.submit(buffers[block]);
        }
        for (int block = 0; block < kBlocks; ++block) {
            // The buffers are waited for in the order they were submitted: 0, 1, 2, then 0 again.
            usbio::UsbioBuffer& buffer = buffers[block % 3];
            bench->in.wait(buffer, 1000);
            // Block 40 is the last to resubmit (43 < 44). That makes 3 + 41 = 44 submits for 44
            // waits, so no buffer is still in flight when the stop goes out or when the next
            // iteration reuses them.
            if (block + 3 < kBlocks) {
                bench->in.submit(buffer);
            }
        }
        bench->send(kStreamStop);
        bench->receive();
    });
    // Items are frames, 44 * 23 = 1012 per iteration, so the reported item rate is frames per
    // second.
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBlocks * 23);
}
BENCHMARK(BM_Stream1000Frames)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_MasterRegisterReadThroughBinding(benchmark::State& state) {
    BindingBench bench;
    if (!bench.ready) {
        state.SkipWithError("emulated adapter not opened");
        return;
    }
    for (auto _ : state) {
        bench.send(kRegisterRead);
        benchmark::DoNotOptimize(bench.receive());
    }
}
BENCHMARK(BM_MasterRegisterReadThroughBinding)->UseRealTime();

// The layer's own checks alone: a write refused on the IN pipe reaches no libusb call.
void BM_LayerChecksOnly(benchmark::State& state) {
    const auto bench = makeBench(state);
    if (!bench) {
        return;
    }
    Bytes data(16);
    for (auto _ : state) {
        // The length is set anew in each round, so nothing carries over from the previous call.
        std::uint32_t length = 16;
        benchmark::DoNotOptimize(bench->in.write(data.data(), length, kTimeoutMs));
    }
}
BENCHMARK(BM_LayerChecksOnly);

}  // namespace
