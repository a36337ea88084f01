#include "biss/master/kq4/Kq4uPackageReceiver.h"

#include "foundation/CommunicationInterfaceException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace biss::master::controller::kq4u_usb_controller;
using Bytes = std::vector<unsigned char>;

// Mode-1 reply with one pair (0xF0, status): 10 bytes.
Bytes statusReply(unsigned char status) { return {0x01, 0x00, 0x15, 0x19, 0xF0, status, 0xFF, 0xFF, 0xFF, 0xFF}; }

// Mode-2 reply with two pairs: 12 bytes, another mode and another pair count.
Bytes const FOREIGN_REPLY{0x03, 0x00, 0x25, 0x19, 0xE6, 0x04, 0xF0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF};

Bytes operator+(Bytes a, Bytes const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Claims one-pair mode-1 replies and keeps the status values it saw.
class ReceiverTest : public testing::Test {
protected:
    void SetUp() override {
        receiver = std::make_unique<PackageReceiver>(rejected);
        receiver->handlers().push_back(std::make_shared<PackageHandler const>(
            [this](unsigned char const* d, unsigned int m) -> std::int32_t {
                if (modeNibble(d) != 1 || d[0] + 1u != 2u) {
                    return 0;
                }
                PackageLayout const layout = layoutOf(d);
                if (m < layout.size) {
                    return -1;
                }
                statuses.push_back(d[5]);
                return static_cast<std::int32_t>(layout.size);
            }));
    }

    // Copies bytes into the receive buffer as one IN transfer would.
    std::size_t receive(Bytes const& bytes) {
        std::memcpy(receiver->freeSpace(), bytes.data(), bytes.size());
        return receiver->append(bytes.size());
    }

    std::uint32_t rejected = 0;
    std::unique_ptr<PackageReceiver> receiver;
    std::vector<unsigned char> statuses;
};

TEST_F(ReceiverTest, ClaimsAWholePackageAndEmptiesTheBuffer) {
    EXPECT_EQ(receive(statusReply(0x81)), 10u);
    EXPECT_EQ(statuses, Bytes{0x81});
    EXPECT_EQ(receiver->held(), 0u);
    EXPECT_EQ(rejected, 0u);
}

TEST_F(ReceiverTest, APackageSplitAtOddPlacesIsReassembled) {
    Bytes const stream = statusReply(0x11) + statusReply(0x22);
    for (std::size_t split : {1u, 3u, 4u, 7u, 10u, 13u}) {
        SCOPED_TRACE(split);
        statuses.clear();
        receive(Bytes(stream.begin(), stream.begin() + static_cast<long>(split)));
        receive(Bytes(stream.begin() + static_cast<long>(split), stream.end()));
        EXPECT_EQ(statuses, (Bytes{0x11, 0x22}));
        EXPECT_EQ(receiver->held(), 0u);
    }
}

TEST_F(ReceiverTest, AForeignPackageBeforeTheReplyIsCountedAndSkipped) {
    EXPECT_EQ(receive(FOREIGN_REPLY + statusReply(0x81)), 22u);
    EXPECT_EQ(statuses, Bytes{0x81});
    EXPECT_EQ(rejected, 1u);
}

TEST_F(ReceiverTest, GarbageBeforeTheReplyIsDroppedUpToItsMarker) {
    // Broken data dropped up to its FF run is not a package: it is not counted.
    Bytes const garbage{0x07, 0x55, 0x15, 0x00, 0x42, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(receive(garbage + statusReply(0x81)), 19u);
    EXPECT_EQ(statuses, Bytes{0x81});
    EXPECT_EQ(rejected, 0u);
}

TEST_F(ReceiverTest, AForeignPackageAloneIsRejectedOnceComplete) {
    receive(Bytes(FOREIGN_REPLY.begin(), FOREIGN_REPLY.begin() + 6));
    EXPECT_EQ(receiver->held(), 6u);
    EXPECT_EQ(rejected, 0u);
    receive(Bytes(FOREIGN_REPLY.begin() + 6, FOREIGN_REPLY.end()));
    EXPECT_EQ(receiver->held(), 0u);
    EXPECT_EQ(rejected, 1u);
}

TEST_F(ReceiverTest, ALengthBytePointingPastTheBufferNeverReadsPastIt) {
    // L = 256: the package would need 264 bytes; with no FF run in a full
    // buffer everything is dropped as broken, nothing is read beyond it.
    Bytes junk(RECEIVE_BUFFER_SIZE, 0x00);
    junk[0] = 0xFF;
    junk[2] = 0x1F;
    EXPECT_EQ(receive(junk), RECEIVE_BUFFER_SIZE);
    EXPECT_EQ(receiver->held(), 0u);
    EXPECT_EQ(receiver->freeSize(), RECEIVE_BUFFER_SIZE);

    // A short front piece with that length byte is kept and waits for more.
    EXPECT_EQ(receive(Bytes{0xFF, 0x00, 0x1F, 0x19, 0x00}), 0u);
    EXPECT_EQ(receiver->held(), 5u);
}

TEST_F(ReceiverTest, ProcessReadBufferStaysWithinTheGivenBytes) {
    // Exact-size heap blocks, so a sanitizer sees any read past them.
    for (std::size_t m = 0; m <= 12; ++m) {
        Bytes const full = statusReply(0x81) + Bytes{0xFF, 0x00};
        auto block = std::make_unique<unsigned char[]>(m == 0 ? 1 : m);
        std::memcpy(block.get(), full.data(), m);
        statuses.clear();
        std::size_t const consumed = receiver->processReadBuffer(block.get(), m);
        SCOPED_TRACE(m);
        EXPECT_EQ(consumed, m >= 10 ? 10u : 0u);
    }
}

TEST_F(ReceiverTest, ARestOfThreeBytesIsKept) {
    EXPECT_EQ(receive(statusReply(0x81) + Bytes{0x01, 0x00, 0x15}), 10u);
    EXPECT_EQ(receiver->held(), 3u);
    EXPECT_EQ(receiver->data()[0], 0x01);
}

TEST(PackageReceiver, WithoutHandlersEveryCompletePackageIsRejected) {
    std::uint32_t rejected = 0;
    PackageReceiver receiver(rejected);
    Bytes const stream = statusReply(0x81) + FOREIGN_REPLY + statusReply(0x01);
    EXPECT_EQ(receiver.processReadBuffer(stream.data(), stream.size()), stream.size());
    EXPECT_EQ(rejected, 3u);
}

// Rejection alone: an incomplete package waits, a complete one is counted, a complete
// one without its end marker is data loss. In a stream, the damaged one never gets
// there: its bytes are dropped as broken, uncounted, and the whole package behind
// them stays.
TEST(PackageReceiver, RejectionCountsWholePackagesAndADamagedMarkerIsDataLoss) {
    std::uint32_t rejected = 0;
    PackageReceiver receiver(rejected);
    EXPECT_EQ(receiver.rejectUnreceivedPackage(FOREIGN_REPLY.data(), 11), 0u);
    EXPECT_EQ(receiver.rejectUnreceivedPackage(FOREIGN_REPLY.data(), 12), 12u);
    EXPECT_EQ(rejected, 1u);

    Bytes damaged = FOREIGN_REPLY;
    damaged[10] = 0xFE;
    EXPECT_THROW(receiver.rejectUnreceivedPackage(damaged.data(), damaged.size()), usb::exception::DataLoss);
    EXPECT_EQ(rejected, 1u);

    Bytes const stream = damaged + statusReply(0x81);
    EXPECT_EQ(receiver.processReadBuffer(stream.data(), stream.size()), stream.size());
    EXPECT_EQ(rejected, 2u) << "only the intact reply is a package";
}

TEST(PackageReceiver, AThrowingHandlerKeepsWhatWasConsumedBefore) {
    std::uint32_t rejected = 0;
    PackageReceiver receiver(rejected);
    receiver.handlers().push_back(std::make_shared<PackageHandler const>(
        [](unsigned char const* d, unsigned int) -> std::int32_t {
            if (modeNibble(d) == 1) {
                throw std::runtime_error("handler");
            }
            return 0;
        }));
    Bytes const stream = FOREIGN_REPLY + statusReply(0x81);
    std::memcpy(receiver.freeSpace(), stream.data(), stream.size());
    EXPECT_THROW(receiver.append(stream.size()), std::runtime_error);
    EXPECT_EQ(rejected, 1u);
    EXPECT_EQ(receiver.held(), 10u);  // the foreign package is gone, the reply waits at the front
    EXPECT_EQ(receiver.data()[2], 0x15);
}

TEST(PackageReceiver, AnEmptyHandlerRaisesBadFunctionCall) {
    std::uint32_t rejected = 0;
    PackageReceiver receiver(rejected);
    receiver.handlers().push_back(std::make_shared<PackageHandler const>());
    Bytes const reply = statusReply(0x81);
    EXPECT_THROW(receiver.processReadBuffer(reply.data(), reply.size()), std::bad_function_call);
}

}  // namespace
