// KQ4U controller: whole operations through libusb and the emulated adapter, with the
// USB transfers they take, and the host-side package work alone (build the request,
// frame and decode the reply), which is what the controller adds to libusb and the
// emulator.

#include "biss/master/kq4/Kq4uPackage.h"
#include "biss/master/kq4/Kq4uPackageReceiver.h"
#include "biss/master/kq4/Kq4uUsbController.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using biss::master::controller::Kq4uUsbController;
using RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;
namespace kq4u = biss::master::controller::kq4u_usb_controller;

// Returns count consecutive addresses: 0x80 with 24 gives 0x80 to 0x97. The cast wraps past 0xFF,
// so a run should end there at the latest.
std::vector<unsigned char> registerRun(unsigned char first, unsigned int count) {
    std::vector<unsigned char> addresses(count);
    for (unsigned int i = 0; i < count; ++i) {
        addresses[i] = static_cast<unsigned char>(first + i);
    }
    return addresses;
}

// The member order matters: the adapter is built on the testbed, and the controller, which is
// created from the USB IDs, comes after the adapter is in place. The destructor drops the
// controller first, while the emulated device still exists.
struct Emulation {
    sim::usb::UsbTestbed testbed;
    sim::kq4u::Kq4uDevice adapter{testbed};
    std::unique_ptr<Kq4uUsbController> controller =
        std::make_unique<Kq4uUsbController>(kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "");

    ~Emulation() { controller.reset(); }

    // urbs and outs are the readings taken before the measured work. Submitted URBs cover both
    // directions, so the IN count is what remains after the OUT packages: 300 URBs with 100
    // packages over 100 operations give 1 out and 2 in per operation.
    void count(benchmark::State& state, std::size_t urbs, std::size_t outs, double operations) {
        double const outTransfers = static_cast<double>(adapter.outPackages().size() - outs);
        double const allTransfers = static_cast<double>(adapter.usbDevice().submittedUrbs() - urbs);
        state.counters["out_per_op"] = outTransfers / operations;
        state.counters["in_per_op"] = (allTransfers - outTransfers) / operations;
    }
};

void BM_Read24RegistersThroughEmulator(benchmark::State& state) {
    Emulation emulation;
    std::vector<unsigned char> const addresses = registerRun(0x80, 24);
    // Empties the package log, so the OUT baseline passed to count is 0. The URB counter is
    // instead read as a baseline on the next line, which keeps the controller's start-up transfers
    // out.
    emulation.adapter.clearLogs();
    std::size_t const urbs = emulation.adapter.usbDevice().submittedUrbs();
    double operations = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(emulation.controller->readKq4Registers(addresses));
        ++operations;
    }
    emulation.count(state, urbs, 0, operations);
}
BENCHMARK(BM_Read24RegistersThroughEmulator)->Unit(benchmark::kMicrosecond);

// The order matters: the frames are stopped first and the input is cleared after. Clearing first
// would let frames that arrive before the stop stay in the buffer for the next burst.
void stopAutomaticFrames(Kq4uUsbController& controller) {
    controller.writeKq4Registers(RegisterMap{{0xF4, 0x00}});
    controller.clearInputBuffer();
}

void BM_MultiCycle64FramesThroughEmulator(benchmark::State& state) {
    Emulation emulation;
    // Written once before the loop, so it is neither timed nor counted.
    emulation.controller->writeKq4Registers(RegisterMap{{0xE8, 124}});
    std::vector<unsigned char> const addresses{0xF1, 0x00, 0x01, 0x02, 0x07};
    double outs = 0;
    double ins = 0;
    double operations = 0;
    for (auto _ : state) {
        // The automatic frames start and stop around every burst, as the driver does it.
        state.PauseTiming();
        emulation.controller->writeKq4Registers(RegisterMap{{0xF4, 0x01}});  // AGS
        // Both readings come after the start write, and the differences are taken before the stop,
        // so only the burst's own transfers count. The log is not cleared between iterations,
        // which is why differences are summed.
        std::size_t const outBefore = emulation.adapter.outPackages().size();
        std::size_t const urbsBefore = emulation.adapter.usbDevice().submittedUrbs();
        state.ResumeTiming();
        benchmark::DoNotOptimize(emulation.controller->readMultiCycleKq4Registers(addresses, 64, 50e-6, 100));
        state.PauseTiming();
        double const out = static_cast<double>(emulation.adapter.outPackages().size() - outBefore);
        outs += out;
        ins += static_cast<double>(emulation.adapter.usbDevice().submittedUrbs() - urbsBefore) - out;
        ++operations;
        stopAutomaticFrames(*emulation.controller);
        // The timer must run again before the pass ends, because the next one opens with
        // PauseTiming.
        state.ResumeTiming();
    }
    state.counters["out_per_op"] = outs / operations;
    state.counters["in_per_op"] = ins / operations;
}
BENCHMARK(BM_MultiCycle64FramesThroughEmulator)->Unit(benchmark::kMicrosecond);

// A mode-1 reply with the given pairs, as the adapter sends it.
std::vector<unsigned char> readReply(std::vector<unsigned char> const& addresses) {
    // The first byte is twice the number of pairs, less one; the added 1 stands for the 0xF0 pair
    // appended below. For 24 addresses it is 2 * 25 - 1 = 49, and the whole reply has 4 + 48 + 2 +
    // 4 = 58 bytes. The byte holds this for up to 127 addresses.
    std::vector<unsigned char> reply{static_cast<unsigned char>(2 * (addresses.size() + 1) - 1), 0x00, 0x15, 0x19};
    for (unsigned char const a : addresses) {
        reply.push_back(a);
        // Gives every register a value that differs from its address, such as 0xDA for 0x80.
        reply.push_back(static_cast<unsigned char>(a ^ 0x5A));
    }
    reply.push_back(0xF0);
    reply.push_back(0x81);
    // These four closing bytes are not included in the size byte.
    reply.insert(reply.end(), 4, 0xFF);
    return reply;
}

// Host work of one 24-register read: request bytes, then the reply through the
// receive buffer and the waiting handler into a register map.
void BM_HostRead24RegisterPackage(benchmark::State& state) {
    std::vector<unsigned char> const addresses = registerRun(0x80, 24);
    std::vector<kq4u::RegisterPair> pairs;
    for (unsigned char const a : addresses) {
        pairs.emplace_back(a, 0);
    }
    std::vector<unsigned char> const reply = readReply(addresses);
    std::uint32_t rejected = 0;
    kq4u::PackageReceiver receiver(rejected);
    for (auto _ : state) {
        std::vector<unsigned char> request = kq4u::buildOutPackage(kq4u::PackageKind::ReadRequest, {}, pairs);
        benchmark::DoNotOptimize(request.data());
        // Fresh in each iteration, so every decode fills an empty map.
        RegisterMap result;
        // Returns -1 while fewer bytes than the full package are there, otherwise the package's
        // size. It holds result by reference, so it must leave the receiver before result goes out
        // of scope.
        auto handler = std::make_shared<kq4u::PackageHandler const>(
            [&result](unsigned char const* d, unsigned int m) -> std::int32_t {
                kq4u::PackageLayout const layout = kq4u::layoutOf(d);
                if (m < layout.size) {
                    return -1;
                }
                kq4u::decodePackage(d, layout, result);
                return static_cast<std::int32_t>(layout.size);
            });
        receiver.handlers().push_back(handler);
        // Stands in for the USB transfer: the bytes go straight into the receiver's own space, and
        // append then tells it how many arrived. The handler has to be registered before that, and
        // the copy must come first.
        std::memcpy(receiver.freeSpace(), reply.data(), reply.size());
        receiver.append(reply.size());
        // Removes the handler before its result map is destroyed, and leaves the list empty for
        // the next iteration.
        receiver.handlers().clear();
        benchmark::DoNotOptimize(result.registers.size());
    }
    state.counters["s_per_package"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HostRead24RegisterPackage);

// Host work of a 64-frame burst: request layout and parsing of the received block.
void BM_HostMultiCycle64Packages(benchmark::State& state) {
    std::vector<unsigned char> const addresses{0xF1, 0x00, 0x01, 0x02, 0x07};
    // This plan only shapes the test block; the loop makes its own, so that planning is timed.
    kq4u::MultiCycleRequest const plan = kq4u::planMultiCycleRequest(addresses);
    // The parser gets the block from its very start, so these leading bytes have to be present
    // before the first reply.
    std::vector<unsigned char> block(kq4u::MULTI_CYCLE_SKIPPED_BYTES, 0);
    for (unsigned int frame = 0; frame < 64; ++frame) {
        // The size byte follows the same rule as in readReply, with the pair count taken from the
        // plan. The frame number closes the eight opening bytes and is also the value of every
        // requested register, so frame 63 carries 0x3F throughout and no two frames are alike.
        std::vector<unsigned char> reply{static_cast<unsigned char>(2 * plan.replyPairs - 1), 0x00, 0x97, 0x19, 0, 0,
                                         0, static_cast<unsigned char>(frame)};
        reply.push_back(0xF0);
        reply.push_back(0x81);
        // Uses the plan's address list and not the caller's, so the pairs match the layout that
        // the plan describes.
        for (unsigned char const a : plan.requestAddresses) {
            reply.push_back(a);
            reply.push_back(frame);
        }
        reply.insert(reply.end(), 4, 0xFF);
        block.insert(block.end(), reply.begin(), reply.end());
    }
    for (auto _ : state) {
        kq4u::MultiCycleRequest const request = kq4u::planMultiCycleRequest(addresses);
        benchmark::DoNotOptimize(request.replySize);
        // The last argument must match the number of replies put into the block above.
        auto maps = kq4u::parseMultiCycleBlock(block.data(), block.size(), request.replyPairs, 64);
        benchmark::DoNotOptimize(maps.data());
    }
    // A package is one frame here, so each iteration counts as 64: 1000 iterations in 0.64 s give
    // 1e-5 s per package.
    state.counters["s_per_package"] = benchmark::Counter(static_cast<double>(state.iterations()) * 64,
                                                          benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_HostMultiCycle64Packages);

}  // namespace
