// The asynchronous interrupt transfers over the real libusb and the emulated device:
// where a chain stops, what it collects, and that nothing outlives a call.
#include "LibUsbTestSupport.h"

#include "usb/AsyncTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using libusb_test::kIn;
using libusb_test::pattern;
using Bytes = std::vector<std::uint8_t>;

// Reads the name Linux keeps for a task. If the thread has ended since it was listed, the file
// cannot be opened and the name stays empty, so a vanished thread is not mistaken for one of ours.
std::string threadName(const std::filesystem::path& task) {
    std::ifstream comm(task / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

std::set<std::string> threadIds() {
    std::set<std::string> ids;
    // Linux keeps one directory per live thread of the process here, named by its thread id.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        ids.insert(task.path().filename().string());
    }
    return ids;
}

// Threads started since `before` that still carry the main thread's name: ours, since a new
// thread inherits its creator's name. The emulator's and GLib's workers come and go on their
// own and rename themselves right after they start, so a short wait lets them drop out; a
// thread of ours that was not joined stays.
std::size_t threadsLeftBehind(const std::set<std::string>& before) {
    // The entry of the process itself carries the main thread's name.
    const std::string ours = threadName("/proc/self");
    std::size_t left = 0;
    // Up to 100 looks, 10 ms apart, so a lingering thread costs about a second while a clean test
    // returns after the first look.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Reset for each look, so the result is the last count and not a sum over all attempts.
        left = 0;
        for (const std::string& id : threadIds()) {
            left += before.count(id) == 0 && threadName("/proc/self/task/" + id) == ours ? 1 : 0;
        }
        if (left == 0) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return left;
}

// Every test in this fixture also checks for leftover threads, because TearDown compares the
// running threads with those present when the device had just been opened.
class LibUsbAsync : public libusb_test::EmulatedDeviceTest {
protected:
    explicit LibUsbAsync(sim::usb::DeviceDescription description = libusb_test::standardDevice())
        : EmulatedDeviceTest(std::move(description)) {}

    void SetUp() override {
        open();
        // Taken after open(), so threads that came with the opened device belong to the baseline
        // and are not reported later.
        threadsBefore_ = threadIds();
    }
    void TearDown() override {
        // Checked before the base class takes the device down, while the threads of the baseline
        // may still be running.
        EXPECT_EQ(threadsLeftBehind(threadsBefore_), 0u) << "every event thread and the watchdog are joined";
        EmulatedDeviceTest::TearDown();
    }

    // The whole record of one startAsyncInterruptTransfer call.
    std::unique_ptr<usb::LibUsbImp::async_interrupt_transfer_data> stream(Bytes& buffer, unsigned int chunk,
                                                                          double timeout) {
        // Goes through imp() because the public method returns just the number of bytes received,
        // while the record also holds the done and error flags and the last transfer status.
        return lib->imp().startAsyncInterruptTransfer(lib->context(), handle, kIn, buffer.data(),
                                                      static_cast<unsigned int>(buffer.size()), chunk, timeout,
                                                      countCalls);
    }

    // Atomic because the callback may run on an event thread while the test belongs to the calling
    // thread.
    std::atomic<int> calls{0};
    std::function<void()> countCalls = [this]() { ++calls; };

private:
    std::set<std::string> threadsBefore_;
};

TEST_F(LibUsbAsync, StreamOf4096BytesStopsOnceLessThan512AreLeft) {
    const Bytes sent = pattern(4096, 0x10);
    device.queueIn(kIn, sent);
    Bytes buffer(4096, 0);

    // The chain stops at 4096 - 512 = 3584 bytes, which is 56 chunks of 64. The callback also runs
    // for the last of them, since the buffer is not yet full.
    EXPECT_EQ(lib->startAsyncInterruptTransfer(handle, kIn, buffer.data(), 4096, 64, 0.05, countCalls), 3584u);

    // 56 chunks: resubmitted while fewer than 3584 bytes had arrived.
    EXPECT_EQ(calls.load(), 56);
    EXPECT_TRUE(std::equal(sent.begin(), sent.begin() + 3584, buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 3584, buffer.end(), [](std::uint8_t b) { return b == 0; }));
    // The untouched tail and the 512 bytes still queued show that no further transfer took data
    // from the device and lost it.
    EXPECT_EQ(device.queuedInBytes(kIn), 512u);
}

TEST_F(LibUsbAsync, ShortBufferStopsWhenTheNextChunkWouldNotFit) {
    // Below 512 bytes, length - 512 wraps around: only the end of the buffer stops the chain.
    device.queueIn(kIn, pattern(320, 0x20));
    // As a 32-bit unsigned value, 256 - 512 becomes 4294967040, a mark that is never reached. Four
    // chunks fill the buffer, and the remaining 64 of the 320 queued bytes must stay in the
    // device.
    Bytes buffer(256, 0);

    const auto record = stream(buffer, 64, 0.05);

    EXPECT_EQ(record->received.load(), 256u);
    EXPECT_TRUE(record->done.load());
    EXPECT_FALSE(record->error.load());
    EXPECT_EQ(calls.load(), 3) << "the chunk that fills the buffer ends the chain without a call";
    EXPECT_EQ(buffer, pattern(256, 0x20));
    EXPECT_EQ(device.queuedInBytes(kIn), 64u);
}

TEST_F(LibUsbAsync, ShortChunksNeverRunPastTheBuffer) {
    // 30-byte packets into 100 bytes with 64-byte chunks: a third chunk could overrun.
    for (int i = 0; i < 4; ++i) {
        device.queueIn(kIn, Bytes(30, static_cast<std::uint8_t>(0xA0 + i)));
    }
    // The call is told 100 bytes, and the other 64 are a guard area as large as one full chunk.
    Bytes guarded(164, 0xCC);

    const auto record = lib->imp().startAsyncInterruptTransfer(lib->context(), handle, kIn, guarded.data(), 100,
                                                               64, 0.05, countCalls);

    // After two packets 60 bytes are in, and 60 + 64 = 124 would exceed 100, so no third transfer
    // is submitted although a 30-byte packet would have fitted.
    EXPECT_EQ(record->received.load(), 60u);
    EXPECT_TRUE(record->done.load());
    // Starting at 60 covers both the unused rest of the 100 bytes and the guard area behind them.
    EXPECT_TRUE(std::all_of(guarded.begin() + 60, guarded.end(), [](std::uint8_t b) { return b == 0xCC; }));
    EXPECT_EQ(device.queuedInBytes(kIn), 60u);
}

TEST_F(LibUsbAsync, SilentDeviceEndsAfterTheWatchdogWithNothingReceived) {
    Bytes buffer(128, 0);
    const auto started = std::chrono::steady_clock::now();

    // Every transfer times out after 20 ms and is submitted again, so only the watchdog ends the
    // chain. For this buffer it allows 3 x 30 + 100 = 190 ms.
    const auto record = stream(buffer, 64, 0.02);

    // (128 / 64 + 1) x (20 + 10) + 100 ms
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(190));
    EXPECT_EQ(record->received.load(), 0u);
    // How many transfers time out before the watchdog acts depends on scheduling, so no exact
    // count is expected.
    EXPECT_GT(calls.load(), 0) << "each timed-out chunk is reported";
    EXPECT_EQ(record->lastStatus.load(), usb::LIBUSB_TRANSFER_TIMED_OUT);
    EXPECT_FALSE(record->error.load()) << "a time-out is no error";
}

TEST_F(LibUsbAsync, StallMidStreamSetsTheErrorAndKeepsWhatArrived) {
    device.queueIn(kIn, pattern(128, 0x30));
    device.queueStall(kIn);
    // A buffer of 1024 bytes would stop the chain at 512, so after 128 bytes the stall is what
    // ends it.
    Bytes buffer(1024, 0);

    const auto record = stream(buffer, 64, 0.05);

    EXPECT_EQ(record->received.load(), 128u);
    EXPECT_TRUE(record->error.load());
    EXPECT_EQ(record->lastStatus.load(), usb::LIBUSB_TRANSFER_STALL);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 128, pattern(128, 0x30).begin()));
}

TEST_F(LibUsbAsync, DeviceGoneMidStreamEndsTheChain) {
    device.queueIn(kIn, pattern(128, 0x40));
    // The device disappears once its queue is empty, which places the loss after the second chunk
    // without relying on timing.
    model.unplugWhenDrained = true;
    Bytes buffer(1024, 0);

    // The long time-out leaves a pending transfer waiting when the device goes, so the last status
    // is the loss and not a time-out.
    const auto record = stream(buffer, 64, 0.5);

    EXPECT_EQ(record->received.load(), 128u);
    EXPECT_TRUE(record->error.load());
    EXPECT_EQ(record->lastStatus.load(), usb::LIBUSB_TRANSFER_NO_DEVICE);
}

class LibUsbAsyncDeviceMemory : public LibUsbAsync {
protected:
    // Static because it is called to build the base class argument, before any part of this object
    // exists.
    static sim::usb::DeviceDescription withMemory() {
        sim::usb::DeviceDescription description = libusb_test::standardDevice();
        description.mappableMemory = 4096;
        return description;
    }
    LibUsbAsyncDeviceMemory() : LibUsbAsync(withMemory()) {}
};

TEST_F(LibUsbAsyncDeviceMemory, StreamThroughDeviceMemoryEndsInTheCallersBuffer) {
    device.queueIn(kIn, pattern(256, 0x45));
    Bytes buffer(256, 0);
    bool mappedWhileStreaming = false;
    // The mapping exists only during the call, so it has to be observed from inside the callback.
    // The flag is latched, so one sighting is enough.
    std::function<void()> watchMemory = [this, &mappedWhileStreaming]() {
        mappedWhileStreaming = mappedWhileStreaming || device.memoryMapped();
    };

    // The 256 bytes arrive in four chunks and the callback runs after the first three. The data
    // must end up in the caller's buffer, because the device memory is released before the call
    // returns.
    EXPECT_EQ(lib->startAsyncInterruptTransfer(handle, kIn, buffer.data(), 256, 64, 0.05, watchMemory), 256u);

    EXPECT_TRUE(mappedWhileStreaming) << "libusb handed out device memory";
    EXPECT_FALSE(device.memoryMapped()) << "and got it back";
    EXPECT_EQ(buffer, pattern(256, 0x45));
}

TEST_F(LibUsbAsync, CallbackFailureIsRaisedOnTheCallingThreadAfterCleanUp) {
    device.queueIn(kIn, pattern(1024, 0x50));
    Bytes buffer(1024, 0);
    std::function<void()> failing = []() { throw std::runtime_error("caller's callback failed"); };

    // The exception must reach the caller of the stream and not end the event thread it was thrown
    // on. TearDown then checks that the failed call left no thread running.
    EXPECT_THROW(lib->startAsyncInterruptTransfer(handle, kIn, buffer.data(), 1024, 64, 0.05, failing),
                 std::runtime_error);
}

TEST_F(LibUsbAsync, MultiTransferCollectsCountChunksInOrder) {
    Bytes sent;
    for (std::uint8_t chunk = 0; chunk < 8; ++chunk) {
        // Each chunk starts its pattern at a different value, so chunks stored in the wrong order
        // would not compare equal.
        const Bytes part = pattern(64, static_cast<std::uint8_t>(chunk * 0x11));
        device.queueIn(kIn, part);
        sent.insert(sent.end(), part.begin(), part.end());
    }
    // Filled with a marker so that a slot that is never written shows up in the comparison.
    Bytes out(8 * 64, 0xEE);

    EXPECT_EQ(lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 8, 200), 0);

    EXPECT_EQ(out, sent);
    EXPECT_EQ(device.queuedInBytes(kIn), 0u);
}

TEST_F(LibUsbAsync, MultiTransferFillsAShortChunkWithZeros) {
    device.queueIn(kIn, Bytes(64, 0x11));
    // A chunk of 10 bytes still occupies a full slot of 64, and the remaining 54 must be zeros
    // instead of the 0xEE marker.
    device.queueIn(kIn, Bytes(10, 0x22));
    Bytes out(2 * 64, 0xEE);

    EXPECT_EQ(lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 2, 200), 0);

    Bytes expected(64, 0x11);
    expected.insert(expected.end(), 10, 0x22);
    expected.insert(expected.end(), 54, 0x00);
    EXPECT_EQ(out, expected);
}

TEST_F(LibUsbAsync, MultiTransferReturnsTheStallMidStream) {
    device.queueIn(kIn, pattern(3 * 64, 0x60));
    device.queueStall(kIn);
    Bytes out(8 * 64, 0);

    // The stall comes back as a libusb error code, not as a transfer status, and the three chunks
    // before it are kept.
    EXPECT_EQ(lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 8, 200), usb::LIBUSB_ERROR_PIPE);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 3 * 64, pattern(3 * 64, 0x60).begin()));
}

TEST_F(LibUsbAsync, MultiTransferReturnsTimeoutAndDeviceGone) {
    // A device that falls silent: the watchdog ends the collection after (4 + 1) x 50 + 100 ms.
    device.queueIn(kIn, pattern(64, 0x70));
    Bytes out(4 * 64, 0);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 4, 50), usb::LIBUSB_ERROR_TIMEOUT);
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(350));

    // The buffer is used again, so this pattern starts at 0x71 instead of 0x70. Data left from the
    // first collection could not pass the final comparison.
    device.queueIn(kIn, pattern(64, 0x71));
    model.unplugWhenDrained = true;
    // With a time-out of 1000 ms the unplug comes well before any transfer could expire, so the
    // result is the loss of the device.
    EXPECT_EQ(lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 4, 1000), usb::LIBUSB_ERROR_NO_DEVICE);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 64, pattern(64, 0x71).begin()));
}

// A pause longer than one transfer's time-out between chunks only costs a resubmission;
// an unplug in the pause still ends the collection with libusb's code.
TEST_F(LibUsbAsync, MultiTransferWaitsThroughPausesBetweenChunksButNotThroughAnUnplug) {
    struct Case {
        const char* name;
        bool unplugInPause;
        int result;
    };
    for (const Case c : {Case{"pauses of 80 ms with 50 ms transfers", false, 0},
                         Case{"unplugged in the first pause", true, usb::LIBUSB_ERROR_NO_DEVICE}}) {
        SCOPED_TRACE(c.name);
        const Bytes sent = pattern(3 * 64, 0x80);
        // The first chunk is ready before the call, so the pauses lie between chunks and not
        // before the first.
        device.queueIn(kIn, Bytes(sent.begin(), sent.begin() + 64));
        // The thread refers to sent, which lives for one pass of the loop, so it must be joined
        // before the pass ends. Destroying it unjoined would also terminate the program.
        std::thread pacer([this, &sent, c]() {
            for (int chunk = 1; chunk < 3; ++chunk) {
                // Each pause of 80 ms outlasts a 50 ms transfer, so at least one transfer expires
                // in it. Both pauses together take 160 ms and stay below the watchdog's (3 + 1) x
                // 50 + 100 = 300 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(80));
                if (c.unplugInPause) {
                    model.unplugWhenDrained = true;
                    return;
                }
                device.queueIn(kIn, Bytes(sent.begin() + 64 * chunk, sent.begin() + 64 * (chunk + 1)));
            }
        });
        Bytes out(3 * 64, 0xEE);

        EXPECT_EQ(lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 3, 50), c.result);
        pacer.join();

        // The first chunk must be there in both cases. The later ones are compared only when the
        // device stayed plugged in.
        EXPECT_TRUE(std::equal(out.begin(), out.begin() + 64, sent.begin()));
        if (c.result == 0) {
            EXPECT_EQ(out, sent) << "every chunk arrived";
        }
    }
}

TEST_F(LibUsbAsync, UnsafeArgumentsAreRejectedBeforeAnythingIsSubmitted) {
    Bytes buffer(1024, 0);
    // Holds 64 bytes although the call below states a length of 32. The rejection thus depends on
    // the stated length, and a 64-byte chunk would still fit in the memory behind it.
    Bytes small(64, 0);
    Bytes out(4 * 64, 0);
    std::function<void()> empty;
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // The limits tested are a chunk size from 1 to 512, a chunk no larger than the buffer, a
    // time-out that is not negative and a count above zero. The vector must also hold every chunk:
    // 5 x 64 = 320 bytes do not fit in 256.
    const Case cases[] = {
        {"stream chunk 0", [&]() { lib->startAsyncInterruptTransfer(handle, kIn, buffer.data(), 1024, 0, 0.05, countCalls); }},
        {"stream chunk 513",
         [&]() { lib->startAsyncInterruptTransfer(handle, kIn, buffer.data(), 1024, 513, 0.05, countCalls); }},
        {"stream chunk beyond buffer",
         [&]() { lib->startAsyncInterruptTransfer(handle, kIn, small.data(), 32, 64, 0.05, countCalls); }},
        {"stream negative time-out",
         [&]() { lib->startAsyncInterruptTransfer(handle, kIn, buffer.data(), 1024, 64, -1.0, countCalls); }},
        {"multi chunk 0", [&]() { lib->async_multi_interrupt_transfer(handle, kIn, out, 0, 4, 50); }},
        {"multi chunk 513", [&]() { lib->async_multi_interrupt_transfer(handle, kIn, out, 513, 1, 50); }},
        {"multi vector short", [&]() { lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 5, 50); }},
        {"multi count 0", [&]() { lib->async_multi_interrupt_transfer(handle, kIn, out, 64, 0, 50); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(), std::invalid_argument) << c.name;
    }
    // An empty callback is refused with the exception that calling an empty std::function raises,
    // but here it comes before the first transfer.
    EXPECT_THROW(lib->startAsyncInterruptTransfer(handle, kIn, buffer.data(), 1024, 64, 0.05, empty),
                 std::bad_function_call);
    // Checked once at the end, so it covers all nine rejected calls.
    EXPECT_EQ(device.submittedUrbs(), 0u);
}

}  // namespace
