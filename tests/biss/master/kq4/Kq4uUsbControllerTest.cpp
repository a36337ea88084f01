// The KQ4U controller end to end: real libusb, the USB device emulator and the
// adapter model. Package bytes are asserted as the emulated adapter received them.

#include "biss/master/kq4/Kq4uUsbController.h"

#include "foundation/CommunicationInterfaceException.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using biss::master::controller::Kq4uUsbController;
using Bytes = std::vector<std::uint8_t>;
using RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;
namespace kq4u = biss::master::controller::kq4u_usb_controller;

// These four bytes close each package asserted here. With the four header bytes in front, a
// package is eight bytes longer than its payload: two address/value pairs give 4 + 4 + 4 = 12
// bytes.
Bytes const END{0xFF, 0xFF, 0xFF, 0xFF};

// The left operand is taken by value, so appending works on a copy and END can be reused in any
// number of expressions. Bytes is a std::vector, so argument-dependent lookup would not find this
// operator; it has to be visible in the enclosing namespace.
Bytes operator+(Bytes a, Bytes const& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Kq4uUsbControllerTest : public testing::Test {
protected:
    // The new adapter is built before the assignment destroys the old one, so for a moment both
    // would sit on the testbed. A test that changes adapters therefore resets the old one first.
    void plug(sim::kq4u::Kq4uOptions options = {}) {
        adapter = std::make_unique<sim::kq4u::Kq4uDevice>(testbed, std::move(options));
    }

    // Takes the ids from the options of the plugged adapter, so one must be plugged. Because an
    // assignment to the controller member opens the new one before the old one closes, loops reset
    // the member first; otherwise the interface would still be claimed.
    std::unique_ptr<Kq4uUsbController> open(std::string const& filter = "") {
        return std::make_unique<Kq4uUsbController>(adapter->options().vendorId.value_or(kq4u::VENDOR_ID),
                                                   adapter->options().product == sim::kq4u::Kq4uProduct::Kq5u
                                                       ? kq4u::KQ5U_PRODUCT_ID
                                                       : kq4u::KQ4U_PRODUCT_ID,
                                                   filter);
    }

    void SetUp() override { plug(); }

    // The controller goes first, because the check looks at what its closing left behind, and the
    // adapter last, because the check asks it. The adapter is dereferenced here, so a test that
    // removes it has to plug another before it ends.
    void TearDown() override {
        controller.reset();
        // Every handle closed, every interface released, every transfer reaped.
        EXPECT_EQ(adapter->usbDevice().checkSettled(), "");
        adapter.reset();
    }

    // The index is the package count noted before an operation, so the result holds just what was
    // sent after it, and is empty if nothing was.
    std::vector<Bytes> packagesSince(std::size_t first) {
        std::vector<Bytes> bytes;
        auto const packages = adapter->outPackages();
        for (std::size_t i = first; i < packages.size(); ++i) {
            bytes.push_back(packages[i].bytes);
        }
        return bytes;
    }

    // Declared before the adapter and the controller and thus destroyed after them: the adapter is
    // constructed on this testbed.
    sim::usb::UsbTestbed testbed;
    std::unique_ptr<sim::kq4u::Kq4uDevice> adapter;
    std::unique_ptr<Kq4uUsbController> controller;
};

// One operation with the complete packages expected from it, once for each TTL state. The lists
// are compared whole, so an extra or missing package fails as well as a wrong byte.
struct WireCase {
    char const* what;
    std::function<void(Kq4uUsbController&)> operation;
    std::vector<Bytes> ttlOff;
    std::vector<Bytes> ttlOn;
};

// Byte 0 is twice the number of address/value pairs: 4 for two addresses, 0 for the status
// register alone. Byte 2 is 0x15 for reads and 0x25 for writes. TTL adds 0x80 to byte 3, as in
// 0x19 to 0x99 or 0x39 to 0xB9, but leaves the 0x79 and 0x59 of the reset as they are. A read
// keeps the caller's address order, while a write is sorted.
std::vector<WireCase> wireCases() {
    return {
        {"read request",
         [](Kq4uUsbController& c) { c.readKq4Registers({0xEA, 0xE6}); },
         {Bytes{0x04, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xE6, 0x00} + END},
         {Bytes{0x04, 0x00, 0x15, 0x99, 0xEA, 0x00, 0xE6, 0x00} + END}},
        {"read of the status register alone has no pairs",
         [](Kq4uUsbController& c) { c.readKq4Registers({0xF0}); },
         {Bytes{0x00, 0x00, 0x15, 0x19} + END},
         {Bytes{0x00, 0x00, 0x15, 0x99} + END}},
        {"write request in ascending address order",
         [](Kq4uUsbController& c) { c.writeKq4Registers(RegisterMap{{0xE8, 0x7C}, {0xE6, 0x04}}); },
         {Bytes{0x04, 0x00, 0x25, 0x19, 0xE6, 0x04, 0xE8, 0x7C} + END},
         {Bytes{0x04, 0x00, 0x25, 0x99, 0xE6, 0x04, 0xE8, 0x7C} + END}},
        {"reset packages never carry TTL",
         [](Kq4uUsbController& c) { c.reset(); },
         {Bytes{0x00, 0x00, 0x15, 0x79} + END, Bytes{0x00, 0x00, 0x15, 0x59} + END},
         {Bytes{0x00, 0x00, 0x15, 0x79} + END, Bytes{0x00, 0x00, 0x15, 0x59} + END}},
        {"reconnect package",
         [](Kq4uUsbController& c) { c.reconnect(); },
         {Bytes{0x00, 0x00, 0x15, 0x39} + END},
         {Bytes{0x00, 0x00, 0x15, 0xB9} + END}},
    };
}

TEST_F(Kq4uUsbControllerTest, PackageBytesOnTheWireWithTtlOffAndOn) {
    controller = open();
    for (WireCase const& c : wireCases()) {
        for (bool const ttl : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (ttl ? ", TTL on" : ", TTL off"));
            // Set anew for each operation on the shared controller, so no case depends on the TTL
            // state that an earlier one, such as the reset, left behind.
            controller->enableTtl(ttl);
            EXPECT_EQ(controller->isTtlEnabled(), ttl);
            // Counted after the TTL switch, so the comparison covers the operation alone.
            std::size_t const before = adapter->outPackages().size();
            c.operation(*controller);
            EXPECT_EQ(packagesSince(before), ttl ? c.ttlOn : c.ttlOff);
        }
    }
}

TEST_F(Kq4uUsbControllerTest, ReadReplyHoldsEveryAddressAndTheStatusRegister) {
    controller = open();
    RegisterMap const reply = controller->readKq4Registers({0xEA, 0xE6});
    // Two addresses were asked for, and the status register 0xF0 comes on top without being
    // requested: 2 + 1 = 3.
    EXPECT_EQ(reply.size(), 3u);
    EXPECT_TRUE(reply.contains(0xEA));
    EXPECT_TRUE(reply.contains(0xE6));
    EXPECT_TRUE(reply.contains(0xF0));
    // Compared with the register bank of the emulated adapter, not with a constant, so the test
    // does not depend on the chip model's start values.
    EXPECT_EQ(reply.getRegisterValue(0xEA), adapter->registers()[0xEA]);
}

TEST_F(Kq4uUsbControllerTest, WrittenRegistersReadBack) {
    controller = open();
    RegisterMap const reply = controller->writeKq4Registers(RegisterMap{{0x80, 0x12}, {0x81, 0x34}});
    // The reply to a write has the shape of a read reply: both written addresses and 0xF0.
    EXPECT_EQ(reply.size(), 3u);
    // A separate read request fetches the values from the adapter again; the reply to the write
    // alone would not show that they were kept there.
    RegisterMap const back = controller->readKq4Registers({0x80, 0x81});
    EXPECT_EQ(back.getRegisterValue(0x80), 0x12);
    EXPECT_EQ(back.getRegisterValue(0x81), 0x34);
}

TEST_F(Kq4uUsbControllerTest, MoreThanTwentyFourRegistersGoOutInChunksOfTwentyFour) {
    controller = open();
    RegisterMap values;
    std::vector<unsigned char> addresses;
    for (unsigned char i = 0; i < 30; ++i) {
        // The sums are computed as int, hence the casts back to a byte. The addresses run from
        // 0x80 to 0x9D and so stay clear of 0xF0, which would blur the size checks below.
        values.setRegisterValue(static_cast<unsigned char>(0x80 + i), static_cast<unsigned char>(0xA0 + i));
        addresses.push_back(static_cast<unsigned char>(0x80 + i));
    }
    std::size_t const before = adapter->outPackages().size();
    RegisterMap const written = controller->writeKq4Registers(values);
    RegisterMap const read = controller->readKq4Registers(addresses);

    auto const packages = adapter->outPackages();
    // This has to stop the test on failure, since the loop below indexes four packages from this
    // position.
    ASSERT_EQ(packages.size() - before, 4u);
    struct Chunk {
        std::uint8_t byte0;
        std::uint8_t byte2;
        std::uint8_t firstAddress;
        std::uint8_t firstValue;
    };
    // Thirty registers split into 24 and 6, that is 48 and 12 payload bytes. The second chunk
    // starts at 0x80 + 24 = 0x98 with the value 0xA0 + 24 = 0xB8. Both writes precede both reads,
    // and a read carries 0 where a write has its value.
    Chunk const chunks[] = {{48, 0x25, 0x80, 0xA0}, {12, 0x25, 0x98, 0xB8}, {48, 0x15, 0x80, 0x00},
                            {12, 0x15, 0x98, 0x00}};
    for (std::size_t i = 0; i < 4; ++i) {
        Bytes const& bytes = packages[before + i].bytes;
        SCOPED_TRACE(i);
        // Header, payload and end marker: 4 + 48 + 4 = 56 bytes for a full chunk and 4 + 12 + 4 =
        // 20 for the rest. The assertion also guards the indexing that follows.
        ASSERT_EQ(bytes.size(), 4u + chunks[i].byte0 + 4u);
        EXPECT_EQ(bytes[0], chunks[i].byte0);
        EXPECT_EQ(bytes[2], chunks[i].byte2);
        EXPECT_EQ(bytes[4], chunks[i].firstAddress);
        EXPECT_EQ(bytes[5], chunks[i].firstValue);
    }
    EXPECT_EQ(written.size(), 31u);  // both replies merged, 0xF0 once
    ASSERT_EQ(read.size(), 31u);
    for (unsigned char i = 0; i < 30; ++i) {
        EXPECT_EQ(read.getRegisterValue(static_cast<unsigned char>(0x80 + i)), 0xA0 + i);
    }
    // Replies to plain reads leave this word at 0, even when merged from two chunks; in a
    // multi-cycle read it carries the frame counter.
    EXPECT_EQ(read.extraWord, 0u);
}

TEST_F(Kq4uUsbControllerTest, AForeignPackageBeforeTheReplyIsCountedAndSkipped) {
    controller = open();
    // The counter belongs to the class and keeps its value across controllers and tests, so just
    // the difference can be asserted.
    std::uint32_t const rejected = Kq4uUsbController::rejectedPkgCounter;
    adapter->injectBeforeNextReply(sim::kq4u::Kq4uDevice::foreignPackage());
    RegisterMap const reply = controller->readKq4Registers({0xEA});
    EXPECT_TRUE(reply.contains(0xEA));
    EXPECT_EQ(Kq4uUsbController::rejectedPkgCounter, rejected + 1);
}

TEST_F(Kq4uUsbControllerTest, GarbageBeforeTheReplyIsDropped) {
    controller = open();
    // One and three bytes are shorter than a package header. The reply itself takes 4 + 6 + 4 = 14
    // bytes, so the larger sizes put more garbage than a whole reply in front of it.
    for (std::size_t bytes : {1u, 3u, 17u, 64u, 100u}) {
        SCOPED_TRACE(bytes);
        adapter->injectBeforeNextReply(sim::kq4u::Kq4uDevice::garbage(bytes));
        RegisterMap const reply = controller->readKq4Registers({0xEA, 0xEB});
        EXPECT_TRUE(reply.contains(0xEA));
        EXPECT_TRUE(reply.contains(0xEB));
    }
}

TEST_F(Kq4uUsbControllerTest, StaleRepliesAreDiscardedUpToTen) {
    controller = open();
    // A reply of the same mode and size, but to another request.
    Bytes const stale = Bytes{0x03, 0x00, 0x15, 0x19, 0xEB, 0x00, 0xF0, 0x81} + END;
    auto const repeated = [&stale](int count) {
        Bytes bytes;
        for (int i = 0; i < count; ++i) {
            bytes = bytes + stale;
        }
        return bytes;
    };
    // With nine stale replies in front, the wanted one is the tenth package and is still found.
    // With ten it would be the eleventh, and the call gives up before reaching it.
    adapter->injectBeforeNextReply(repeated(9));
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));

    adapter->injectBeforeNextReply(repeated(10));
    try {
        controller->readKq4Registers({0xEA});
        ADD_FAILURE() << "no failure";
    } catch (biss::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "adapter communication error: Requested package lost.");
    }
    // The late reply is dropped as unclaimed with the next read, which then succeeds.
    std::uint32_t const rejected = Kq4uUsbController::rejectedPkgCounter;
    // Two addresses make this reply longer than the one-address reply still waiting in the stream.
    // The left-over one therefore cannot pass for the answer, and the counter rises by exactly
    // one.
    EXPECT_TRUE(controller->readKq4Registers({0xEA, 0xEB}).contains(0xEB));
    EXPECT_EQ(Kq4uUsbController::rejectedPkgCounter, rejected + 1);
}

TEST_F(Kq4uUsbControllerTest, AReplySplitAtOddPlacesIsReassembled) {
    controller = open();
    // The reply is 4 + 8 + 4 = 16 bytes long, so each cut falls inside it: 1 and 3 in the header,
    // 4 right behind it, 7, 9 and 11 between an address and its value, and 13 within the end
    // marker.
    for (std::vector<std::size_t> const& cuts :
         std::vector<std::vector<std::size_t>>{{1}, {3}, {4, 5}, {7}, {9, 11, 13}}) {
        adapter->splitNextReply(cuts);
        RegisterMap const reply = controller->readKq4Registers({0x80, 0x81, 0x82});
        // Three requested addresses and 0xF0; a piece lost or doubled at a cut would spoil the
        // package.
        EXPECT_EQ(reply.size(), 4u);
    }
}

TEST_F(Kq4uUsbControllerTest, AReplyWithAWrongEndMarkerFailsTheWait) {
    controller = open();
    adapter->corruptNextEndMarker();
    EXPECT_THROW(controller->readKq4Registers({0xEA}), communication_interface::Exception);
    // The controller is usable again afterwards.
    controller->clearInputBuffer();
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
}

TEST_F(Kq4uUsbControllerTest, AMissingReplyTimesOutAndTheNextCallSucceeds) {
    controller = open();
    adapter->dropReplies(1);
    try {
        controller->readKq4Registers({0xEA});
        ADD_FAILURE() << "no time-out";
    } catch (usb::exception::Timeout const& e) {
        // This is the time-out of the IN direction. A time-out while sending has a text of its own
        // that names the OUT endpoint, so the message tells which half of the exchange failed.
        EXPECT_STREQ(e.what(), "libusb transfer timeout");
    }
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
}

// OUT faults through the emulated adapter, the read request being 02 00 15 19 EA 00 + end.
TEST_F(Kq4uUsbControllerTest, AnOutTimeOutReconnectsOnceAndRepeatsThePackage) {
    controller = open();
    std::size_t const before = adapter->outPackages().size();
    adapter->holdNextOuts(1);
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
    // The held request never reached the adapter: the reconnect package, then the repeat.
    EXPECT_EQ(packagesSince(before), (std::vector<Bytes>{Bytes{0x00, 0x00, 0x15, 0x39} + END,
                                                         Bytes{0x02, 0x00, 0x15, 0x19, 0xEA, 0x00} + END}));
    // The reconnect has to restore the claim and alternate setting 1 as well, not merely get the
    // repeated package through.
    EXPECT_TRUE(adapter->usbDevice().interfaceClaimed());
    EXPECT_EQ(adapter->usbDevice().alternateSetting(), 1);
}

// Whatever fails in the repeat after the reconnect, the call ends as the OUT time-out.
TEST_F(Kq4uUsbControllerTest, AFailedRepeatAfterTheReconnectIsATimeoutAndTheNextCallSucceeds) {
    // The fault is armed after opening, so it meets the write request and its repeat. The last
    // field is the number of whole packages the adapter receives in spite of it: 0 if the
    // reconnect package is held too, 1 if it passes and the repeat is cut.
    struct RepeatCase {
        char const* what;
        std::function<void(sim::kq4u::Kq4uDevice&)> fault;
        std::size_t packagesTaken;
    };
    RepeatCase const cases[] = {
        {"the reconnect package times out too", [](sim::kq4u::Kq4uDevice& a) { a.holdNextOuts(2); }, 0},
        {"the repeat is cut short",
         [](sim::kq4u::Kq4uDevice& a) {
             a.holdNextOuts(1);
             a.shortenNextOut(5, 1);  // the reconnect package goes out whole
         },
         1},
    };
    for (RepeatCase const& c : cases) {
        SCOPED_TRACE(c.what);
        controller = open();
        std::size_t const before = adapter->outPackages().size();
        c.fault(*adapter);
        try {
            controller->writeKq4Registers(RegisterMap{{0xE6, 0x04}});
            ADD_FAILURE() << "no time-out";
        } catch (usb::exception::Timeout const& e) {
            // In the second case a short transfer is the last thing that goes wrong, and alone it
            // would be reported as an incomplete write. After a reconnect the caller still sees
            // the time-out that started the recovery.
            EXPECT_STREQ(e.what(), "libusb bulk transfer (OUT endpoint) timeout");
        }
        EXPECT_EQ(packagesSince(before).size(), c.packagesTaken);
        EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
        // Closed before the next round opens its own controller, since the interface can be
        // claimed by one handle at a time.
        controller.reset();
    }
}

TEST_F(Kq4uUsbControllerTest, AShortOutTransferFailsAndTheNextCallSucceeds) {
    controller = open();
    std::size_t const before = adapter->outPackages().size();
    // The request for one address is 4 + 2 + 4 = 10 bytes long, so half of it gets through. Unlike
    // a time-out, a short transfer is reported at once, with no reconnect and no repeat.
    adapter->shortenNextOut(5);
    try {
        controller->readKq4Registers({0xEA});
        ADD_FAILURE() << "accepted";
    } catch (usb::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "Can't write the full data length to device");
    }
    EXPECT_EQ(packagesSince(before).size(), 0u) << "the adapter drops a cut package";
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
}

TEST_F(Kq4uUsbControllerTest, ReconnectOpensTheSameAdapterAgainAndKeepsWorking) {
    controller = open();
    // Switched on before the reconnect, so that the last assertion can show that the setting
    // survives it and still marks the packages of later reads.
    controller->enableTtl(true);
    controller->reconnect();
    EXPECT_TRUE(adapter->usbDevice().interfaceClaimed());
    EXPECT_EQ(adapter->usbDevice().alternateSetting(), 1);
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
    EXPECT_TRUE(adapter->outPackages().back().ttl());
}

TEST_F(Kq4uUsbControllerTest, OpeningClaimsInterfaceZeroOnAlternateSettingOne) {
    controller = open();
    EXPECT_TRUE(adapter->usbDevice().interfaceClaimed());
    EXPECT_EQ(adapter->usbDevice().alternateSetting(), 1);
    EXPECT_EQ(controller->getSerial(), "KQ4U0001");
}

TEST_F(Kq4uUsbControllerTest, ClosingSendsTheTwoClosingReads) {
    controller = open();
    std::size_t const before = adapter->outPackages().size();
    // Destroying the controller sends the packages, so the count must be taken before. Their byte
    // 2 is 0x14 instead of the 0x15 of ordinary reads. The reset in TearDown then finds an empty
    // pointer and does nothing.
    controller.reset();
    EXPECT_EQ(packagesSince(before),
              (std::vector<Bytes>{Bytes{0x00, 0x00, 0x14, 0x19} + END, Bytes{0x00, 0x00, 0x14, 0x01} + END}));
    EXPECT_FALSE(adapter->usbDevice().interfaceClaimed());
}

TEST_F(Kq4uUsbControllerTest, MultiCycleReadGivesOneMapPerAutomaticFrame) {
    controller = open();
    controller->writeKq4Registers(RegisterMap{{0xE8, 124}});
    controller->writeKq4Registers(RegisterMap{{0xF4, 0x01}});  // AGS
    // Taken after both register writes, so the package at this index is the multi-cycle request
    // itself.
    std::size_t const before = adapter->outPackages().size();
    std::vector<RegisterMap> const maps = controller->readMultiCycleKq4Registers({0xF1, 0x00, 0x01}, 20, 50e-6, 100);
    // The automatic frames are stopped before the buffer is emptied; in the other order, frames
    // arriving after the clearing would be left for the next call.
    controller->writeKq4Registers(RegisterMap{{0xF4, 0x00}});
    controller->clearInputBuffer();

    // Three addresses pad the reply to 32 bytes: six fill registers close the run from 0x02.
    Bytes const request = Bytes{0x12, 0x00, 0x97, 0x19, 0xF1, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00,
                                0x04, 0x00, 0x05, 0x00, 0x06, 0x00, 0x07, 0x00} +
                          END;
    EXPECT_EQ(adapter->outPackages().at(before).bytes, request);
    ASSERT_EQ(maps.size(), 20u);
    for (std::size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(i);
        // Three requested addresses and six fill registers make the nine pairs of the request,
        // whose byte 0 is therefore 0x12 = 18. The status register is the tenth entry of each map.
        EXPECT_EQ(maps[i].size(), 10u);  // F0, F1, 00..07
        EXPECT_TRUE(maps[i].contains(0xF0));
        if (i > 0) {
            // The counter must grow from map to map, which rules out repeated or reordered frames;
            // a step of more than one is accepted.
            EXPECT_GT(maps[i].extraWord, maps[i - 1].extraWord);  // the frame counter
        }
    }
}

TEST_F(Kq4uUsbControllerTest, BurstsOfSixtyFourFramesOneAfterAnother) {
    controller = open();
    controller->writeKq4Registers(RegisterMap{{0xE8, 124}});
    // Each round starts the frames, reads, stops them and clears the input. Anything left over
    // from one burst would turn up at the head of the next.
    for (int burst = 0; burst < 3; ++burst) {
        SCOPED_TRACE(burst);
        controller->writeKq4Registers(RegisterMap{{0xF4, 0x01}});
        std::vector<RegisterMap> const maps =
            controller->readMultiCycleKq4Registers({0xF1, 0x00, 0x01, 0x02, 0x07}, 64, 50e-6, 100);
        EXPECT_EQ(maps.size(), 64u);
        controller->writeKq4Registers(RegisterMap{{0xF4, 0x00}});
        controller->clearInputBuffer();
    }
}

TEST_F(Kq4uUsbControllerTest, MultiCycleRequestAboveTheOutCapacityIsRefused) {
    controller = open();
    // Ninety-five addresses need 190 payload bytes before the header and end marker are added. The
    // request is refused as a whole and not split into chunks as the plain reads and writes are.
    std::vector<unsigned char> addresses(95);
    for (unsigned char i = 0; i < 95; ++i) {
        addresses[i] = i;
    }
    try {
        controller->readMultiCycleKq4Registers(addresses, 1, 1e-3, 10);
        ADD_FAILURE() << "accepted";
    } catch (usb::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "writeToAdapter error: data size bigger then endpoint (OUT) capacity");
    }
}

// Gone mid-reply, the IN transfer is a transfer error; the next OUT transfer finds
// the device gone.
TEST_F(Kq4uUsbControllerTest, UnpluggedMidPackageReportsTheLostDevice) {
    controller = open();
    // The device vanishes one byte after the four-byte header, while the rest of the reply is
    // awaited. TearDown still runs its check afterwards, so closing has to release everything for
    // a lost device too.
    adapter->unplugAfterInBytes(5);
    try {
        controller->readKq4Registers({0xEA, 0xEB, 0xEC});
        ADD_FAILURE() << "no failure";
    } catch (usb::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "libusb transfer error: No such device (it may have been disconnected)");
    }
    try {
        controller->readKq4Registers({0xEA});
        ADD_FAILURE() << "no failure";
    } catch (usb::exception::DeviceDisconnected const& e) {
        EXPECT_STREQ(e.what(), "Device disconnected");
    }
}

// A stalled endpoint is libusb's pipe error, named after the direction.
TEST_F(Kq4uUsbControllerTest, AStalledEndpointIsATransferError) {
    struct StallCase {
        std::uint8_t endpoint;
        char const* message;
    };
    // In USB endpoint addresses the top bit marks the IN direction: 0x81 is IN endpoint 1 and 0x02
    // is OUT endpoint 2.
    for (StallCase const c : {StallCase{0x81, "libusb transfer error: Pipe error"},
                              StallCase{0x02, "libusb bulk transfer (OUT endpoint) error: Pipe error"}}) {
        SCOPED_TRACE(c.message);
        controller = open();
        adapter->usbDevice().stall(c.endpoint);
        try {
            controller->readKq4Registers({0xEA});
            ADD_FAILURE() << "no failure";
        } catch (usb::exception::CommunicationFailed const& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        controller.reset();
        // Checked here for each adapter, because TearDown sees just the last one. The stalled
        // adapter is then removed before a fresh one is plugged, so the next case starts without
        // the stall.
        EXPECT_EQ(adapter->usbDevice().checkSettled(), "");
        adapter.reset();
        plug();
    }
}

// A plain test without the fixture: the version text comes from a static method and needs neither
// adapter nor controller.
TEST(Kq4uUsbControllerVersion, DriverVersionTextNamesLibusb) {
    std::string const text = Kq4uUsbController::getDriverVersionInfo();
    // Searching backwards from position 0 can match at the very start alone, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind("libusb1.", 0), 0u) << text;
    EXPECT_EQ(text.find(' '), std::string::npos);
}

// Opening: filters, identity checks and what each failure leaves behind.

struct OpenFailure {
    char const* what;
    sim::kq4u::Kq4uOptions options;
    unsigned short vendorId;
    unsigned short productId;
    std::string filter;
    std::string message;
};

class Kq4uUsbControllerOpening : public Kq4uUsbControllerTest {
protected:
    // Plugs nothing, so that each test can choose its own options. TearDown is inherited and needs
    // an adapter, so every test here has to leave one plugged.
    void SetUp() override {}
};

TEST_F(Kq4uUsbControllerOpening, FailuresGiveTheirMessageAndLeaveNothingOpen) {
    sim::kq4u::Kq4uOptions wrongProductLabel;
    wrongProductLabel.productLabel = "Other adapter";
    sim::kq4u::Kq4uOptions wrongManufacturer;
    wrongManufacturer.manufacturer = "Somebody";
    std::vector<OpenFailure> const cases{
        {"wrong vendor id", {}, 0x1234, kq4u::KQ4U_PRODUCT_ID, "", "Device not found!"},
        {"wrong product id", {}, kq4u::VENDOR_ID, kq4u::KQ5U_PRODUCT_ID, "", "Device not found!"},
        {"serial filter not matching", {}, kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "KQ4U0002",
         "Device with serial: \"KQ4U0002\" not found!"},
        {"serial longer than the adapter's", {}, kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "KQ4U00011",
         "Device with serial: \"KQ4U00011\" not found!"},
        {"wrong manufacturer label", wrongManufacturer, kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "",
         "Unexpected manufacturer label \"Somebody\" (\"QZX Sensor Systems\" expected)"},
        {"wrong product label", wrongProductLabel, kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "",
         "Unexpected product label \"Other adapter\" (\"KQ4U BiSS Master\" expected)"},
    };
    for (OpenFailure const& c : cases) {
        SCOPED_TRACE(c.what);
        plug(c.options);
        try {
            // The constructor is expected to throw. No destructor runs for an object whose
            // constructor failed, so the constructor itself must undo whatever it had opened or
            // claimed, which the checks after the handler verify.
            Kq4uUsbController const failed(c.vendorId, c.productId, c.filter);
            ADD_FAILURE() << "opened";
        } catch (communication_interface::Exception const& e) {
            EXPECT_EQ(e.what(), c.message);
            bool const notFound = dynamic_cast<usb::exception::DeviceNotFound const*>(&e) != nullptr;
            bool const failedCheck = dynamic_cast<usb::exception::CommunicationFailed const*>(&e) != nullptr;
            EXPECT_TRUE(notFound || failedCheck);
        }
        EXPECT_EQ(adapter->usbDevice().checkSettled(), "");
        EXPECT_FALSE(adapter->usbDevice().interfaceClaimed());
        adapter.reset();
    }
    // The loop removes its adapter in each round; this one is for TearDown.
    plug();
}

TEST_F(Kq4uUsbControllerOpening, OnlyTheCheckedPairHasItsLabelsChecked) {
    sim::kq4u::Kq4uOptions options;
    // Opening picks the KQ5U product id from this option. Both labels differ from what the KQ4U id
    // demands, and the adapter opens all the same.
    options.product = sim::kq4u::Kq4uProduct::Kq5u;
    options.manufacturer = "Somebody";
    options.productLabel = "Anything";
    plug(options);
    controller = open();
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
}

TEST_F(Kq4uUsbControllerOpening, SerialTextLosesTrailingBlanksAndFiltersMatchItsTail) {
    sim::kq4u::Kq4uOptions options;
    options.serial = "AB1234   ";
    plug(options);
    // An empty filter accepts any serial, and a longer one has to equal the end of the trimmed
    // text. With the blanks still attached, "1234" would not match; "12345" matches no tail and is
    // refused.
    for (std::string const filter : {"", "1234", "AB1234"}) {
        SCOPED_TRACE(filter);
        controller = open(filter);
        EXPECT_EQ(controller->getSerial(), "AB1234");
        controller.reset();
    }
    EXPECT_THROW(open("12345"), usb::exception::DeviceNotFound);
}

// A claim held by another handle is libusb's "busy" (-6), not an access refusal (-3).
TEST_F(Kq4uUsbControllerOpening, AnInterfaceClaimedElsewhereCannotBeOpened) {
    plug();
    controller = open();
    try {
        Kq4uUsbController const second(kq4u::VENDOR_ID, kq4u::KQ4U_PRODUCT_ID, "");
        ADD_FAILURE() << "a second controller claimed the adapter's interface";
    } catch (usb::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "libusb claim interface failed, error: Resource busy");
    }
    // The first controller still owns the adapter.
    EXPECT_TRUE(controller->readKq4Registers({0xEA}).contains(0xEA));
}

}  // namespace
