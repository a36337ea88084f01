// The master object: interface selection with its port texts and codes, the master
// identification and its limits, the presence test, and master register access over
// interfaces 1 to 5 with KQ3 chip models behind them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "qz/src/BissClass.h"
#include "sim/ftdi/FtdiEmulator.h"
#include "tests/qz/src/LptTestSupport.h"
#include "tests/qz/src/MasterRig.h"
#include "tests/qz/src/UsbioRig.h"

namespace {

using ::testing::IsEmpty;

// The texts are read as hex up to the first character that is no hex digit, after an optional
// lower-case 0x. An empty or null text gives the default 0x378, while a text without a usable
// digit gives 0.
TEST(BissClassPort, PortTexts) {
    struct Case {
        const char* text;
        uint32_t base;
    };
    // In "0X278" the upper-case X is not taken as a prefix: the digit 0 is read, X ends the number
    // and the result is 0. "278 x" ends at the blank and keeps 0x278.
    const Case cases[] = {{"0x278", 0x278}, {"278", 0x278}, {"", 0x378},   {nullptr, 0x378},
                          {"0x", 0},        {"0xzz", 0},    {"zz", 0},     {"3BC", 0x3BC},
                          {"0x3bc;", 0x3BC}, {"0X278", 0},  {"278 x", 0x278}};
    for (const Case& c : cases) {
        EXPECT_EQ(BissClass::ulParsePortAddress(c.text), c.base) << (c.text ? c.text : "(null)");
    }
}

TEST(BissClassSelection, ParallelPortAtTheGivenBase) {
    qztest::MasterRig rig;
    // The emulated port has to sit at the base named in the text before the selection, because
    // selecting already talks to the chip.
    lptemu_set_base(0x278);
    rig.wire(1);
    BissClass master;
    ASSERT_EQ(master.eSetInterface(1, "0x278"), eBISS_OK);
    EXPECT_EQ(master.interface(), 1u);
    // Identification and the presence test went over the port at 0x278.
    const std::vector<lpttest::PortAccess> log = lpttest::accesses();
    // Without this check the loop below would pass on an empty log and prove nothing about the
    // base.
    ASSERT_FALSE(log.empty());
    for (const lpttest::PortAccess& a : log) {
        // A parallel port takes three addresses from its base: data, status and control, here
        // 0x278, 0x279 and 0x27A. An access at the default 0x378 would fail here.
        EXPECT_TRUE(a.port >= 0x278 && a.port <= 0x27A) << a;
    }
    EXPECT_THAT(lpttest::misuse(), IsEmpty());
    EXPECT_EQ(rig.chip().misuseCount(), 0u);
}

// The test starts from a working interface 4, so the 0 after the first refusal shows that the
// earlier selection was dropped and not merely that none had been made.
TEST(BissClassSelection, RefusedInterfacesFallBackToNone) {
    qztest::MasterRig rig;
    BissClass master;
    ASSERT_EQ(rig.select(master, 4), eBISS_OK);
    EXPECT_EQ(master.eSetInterface(6, ""), eBISS_INVALID_INTERFACE);
    EXPECT_EQ(master.interface(), 0u);
    EXPECT_EQ(master.eSetInterface(7, ""), eBISS_INVALID_INTERFACE);
    EXPECT_EQ(master.interface(), 0u);
    // The USBIO adapter's transport is not in this build: no adapter.
    EXPECT_EQ(master.eSetInterface(5, ""), eBISS_ADAPTER_NOT_FOUND);
    EXPECT_EQ(master.interface(), 0u);

    // The same selection succeeded at the top of the test. With the adapter gone it gives its own
    // code, and no open handle may remain behind interface 0.
    ftemu_set_presence(0, FTEMU_ABSENT);
    EXPECT_EQ(master.eSetInterface(4, ""), eBISS_ADAPTER_NOT_FOUND);
    EXPECT_EQ(master.interface(), 0u);
    EXPECT_FALSE(master.usb().bIsOpen());
}

TEST(BissClassSelection, InterfaceZeroClosesTheAdapterAndGetInterfaceTouchesNothing) {
    qztest::MasterRig rig;
    BissClass master;
    ASSERT_EQ(rig.select(master, 4), eBISS_OK);
    ASSERT_EQ(master.eSetInterface(0, ""), eBISS_OK);
    // The whole call list is compared, so selecting 0 must close the handle without any exchange
    // with the chip beforehand.
    EXPECT_EQ(ftemu::callNames(), std::vector<std::string>{"FT_Close"});
    ftemu_clear_records();
    // The 9 makes sure that the 0 checked below was written by the call.
    uint32_t interface = 9;
    EXPECT_EQ(master.eGetInterface(&interface), eBISS_OK);
    EXPECT_EQ(interface, 0u);
    EXPECT_EQ(rig.transfers(), 0u);
}

TEST(BissClassSelection, GetInterfaceRunsThePresenceTest) {
    qztest::MasterRig rig;
    BissClass master;
    ASSERT_EQ(rig.select(master, 4), eBISS_OK);
    // The presence test must be invisible to the user of the register. It reads 0x3C (60), writes
    // 255 - 60 = 195 (0xC3), reads that back and restores 0x3C, so every bit has been flipped
    // once.
    rig.chip().poke(0xE2, 0x3C);
    uint32_t interface = 0;
    EXPECT_EQ(master.eGetInterface(&interface), eBISS_OK);
    EXPECT_EQ(interface, 4u);
    EXPECT_EQ(rig.chip().peek(0xE2), 0x3C);  // written back
    EXPECT_EQ(ftemu::callCount("FT_Write"), 4u);  // read, write 255 - v, read, write v

    // A failing presence test reports its code but still gives the number 4: asking for the
    // interface does not deselect it, unlike a refused selection.
    ftemu_unplug_after(0, 0);
    EXPECT_EQ(master.eGetInterface(&interface), eBISS_ADAPTER_NOT_FOUND);
    EXPECT_EQ(interface, 4u);
}

TEST(BissClassSelection, RegisterThatDoesNotKeepItsValueGives12AndTheInterfaceStays) {
    qztest::MasterRig rig;  // nothing behind the parallel port: every read is 0xFF
    BissClass master;
    // The test reads 0xFF, writes 255 - 255 = 0 and reads 0xFF again, which is not the 0 it wrote.
    // The interface itself is valid, so this failure leaves it selected.
    EXPECT_EQ(master.eSetInterface(1, ""), eBISS_COMM_FAILED);
    EXPECT_EQ(master.interface(), 1u);
}

// One chip identity and the limits the master object must derive from it.
struct Identification {
    uint8_t version;
    uint8_t revision;
    uint32_t maxSlaves;
    uint32_t maxRegisters;
};

TEST(BissClassIdentification, LimitsByVersion) {
    // In these rows the register limit follows bit 7 of the version: 131 and 132 give 32, the
    // others 64. The slave limit also depends on the revision: 72/3 gives 6, but 72/2 gives 0 and
    // still has 64 registers.
    const Identification cases[] = {
        {131, 0, 3, 32}, {131, 1, 3, 32}, {72, 3, 6, 64}, {72, 2, 0, 64},
        {82, 5, 8, 64},  {132, 0, 8, 32}, {2, 1, 0, 64},
    };
    for (const Identification& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.version) << "/" << int(c.revision));
        qztest::MasterRig rig;
        // The identity is set before the selection, which already identifies the master; set
        // later, the object would hold the limits of the model's former identity.
        rig.chip().setIdentification(c.version, c.revision);
        BissClass master;
        ASSERT_EQ(rig.select(master, 4), eBISS_OK);
        // 99 is no valid answer in the table, so an expected limit of 0 is told apart from an
        // output that was not written.
        uint32_t maxSlaves = 99;
        uint32_t maxRegisters = 99;
        uint32_t version = 0;
        uint32_t revision = 0;
        master.vGetMasterInfo(&maxSlaves, &maxRegisters, &version, &revision);
        EXPECT_EQ(maxSlaves, c.maxSlaves);
        EXPECT_EQ(maxRegisters, c.maxRegisters);
        EXPECT_EQ(version, c.version);
        // A version with bit 7 set clears the revision first; the model's is read-only.
        EXPECT_EQ(revision, c.revision);
    }
}

TEST(BissClassIdentification, VersionWithBit7WritesTheRevisionRegisterFirst) {
    for (const Identification c : {Identification{131, 1, 3, 32}, Identification{72, 3, 6, 64}}) {
        SCOPED_TRACE(int(c.version));
        qztest::MasterRig rig;
        rig.chip().setIdentification(c.version, c.revision);
        BissClass master;
        ASSERT_EQ(rig.select(master, 4), eBISS_OK);
        // The selection has identified the chip once already; its packets are dropped so that the
        // counts below belong to this one call.
        ftemu_clear_records();
        master.vIdentifyMaster();
        const std::vector<std::vector<uint8_t>> writes = ftemu::writes();
        const bool bit7 = (c.version & 0x80) != 0;
        // Reading a register also takes a write, the request packet. Two are the reads of version
        // and revision; the third, for 131 (0x83, bit 7 set) but not for 72 (0x48), is the write
        // in between.
        ASSERT_EQ(writes.size(), bit7 ? 3u : 2u);
        // Byte 7 of a packet is the register address, as the literal below shows with 0xEA at that
        // place. The version at 0xEB must come first, since it decides whether the revision is
        // written.
        EXPECT_EQ(writes[0][7], 0xEB);
        if (bit7) {
            EXPECT_EQ(writes[1], (std::vector<uint8_t>{0x80, 0x10, 0x1B, 0x11, 0x02, 0x00, 0x02, 0xEA, 0x00, 0x80,
                                                       0x18, 0x1B}));
        }
        EXPECT_EQ(writes.back()[7], 0xEA);
        // The write touches the model's read-only REVISION exactly once.
        EXPECT_EQ(rig.chip().counters().readOnlyWrites, bit7 ? 1u : 0u);
        EXPECT_EQ(rig.chip().counters().reservedBitWrites, 0u);
    }
}

TEST(BissClassIdentification, FailedReadLeavesTheLimitsAtZeroAndIdentifiesAgainLater) {
    qztest::MasterRig rig;
    rig.chip().setIdentification(132, 0);
    BissClass master;
    ASSERT_EQ(rig.select(master, 4), eBISS_OK);
    // The adapter disappears after a successful selection, so the failed identification has to
    // clear limits that were already known.
    ftemu_unplug_after(0, 0);
    master.vIdentifyMaster();
    ftemu_replug(0);
    ftemu_clear_records();
    uint32_t maxSlaves = 0;
    master.vGetMasterInfo(&maxSlaves, nullptr, nullptr, nullptr);
    EXPECT_EQ(maxSlaves, 8u);
    // The traffic shows that the 8 comes from a new identification and not from the one made while
    // selecting. Outputs the caller does not want may be null.
    EXPECT_GT(ftemu::callCount("FT_Write"), 0u);
}

// One table of master register scenarios over the five interfaces: the one chip behind the
// parallel port and the FTDI adapter, the USBIO adapter's own chip.
TEST(BissClassRegisters, ScenariosOverEveryInterface) {
    for (uint32_t interface = 1; interface <= 5; ++interface) {
        SCOPED_TRACE(interface);
        qztest::MasterRig rig;
        std::optional<qztest::UsbioRig> usbio;
        if (interface == 5) {
            usbio.emplace();
        }
        // Checks go to the chip model directly, past the transport under test, so a read and a
        // write that are wrong in the same way cannot cover each other.
        const auto peek = [&](uint8_t address) { return usbio ? usbio->peek(address) : rig.chip().peek(address); };
        BissClass master;
        ASSERT_EQ(usbio ? usbio->select(master) : rig.select(master, interface), eBISS_OK);
        const bool lpt = interface <= 3;

        EXPECT_EQ(master.eWriteMasterRegister(0xE2, 0x5A, 0xFFFFFFFF), eBISS_OK);
        EXPECT_EQ(peek(0xE2), 0x5A);
        uint32_t v = 0;
        EXPECT_EQ(master.eReadMasterRegister(0xE2, &v), eBISS_OK);
        EXPECT_EQ(v, 0x5Au);
        // A mask keeps the other bits of the register as read.
        EXPECT_EQ(master.eWriteMasterRegister(0xE2, 0xA5, 0x0F), eBISS_OK);
        // From 0x5A the mask 0x0F keeps the high half 5, and 0xA5 supplies the low half 5, giving
        // 0x55.
        EXPECT_EQ(peek(0xE2), 0x55);
        EXPECT_EQ(master.eWriteMasterRegister(0xE8, 0x7C, 0xFFFFFFFF), eBISS_OK);
        EXPECT_EQ(master.eReadMasterRegister(0xE8, &v), eBISS_OK);
        EXPECT_EQ(v, 0x7Cu);

        if (usbio) {
            // Bit 0 of register 0xF0 is the end-of-transmission flag that eReadEot takes its
            // answer from.
            usbio->poke(0xF0, 0x01);
        } else {
            rig.chip().poke(0xF0, 0x01);
        }
        bool eot = false;
        EXPECT_EQ(master.eReadEot(&eot), eBISS_OK);
        EXPECT_TRUE(eot);

        // The parallel port's range checks; the adapters take the low bytes.
        EXPECT_EQ(master.eWriteMasterRegister(0x1E2, 0x11, 0xFFFFFFFF), lpt ? eBISS_INVALID_ADDRESS : eBISS_OK);
        EXPECT_EQ(master.eWriteMasterRegister(0xE2, 0x122, 0xFFFFFFFF), lpt ? eBISS_INVALID_VALUE : eBISS_OK);
        // On the adapters 0x1E2 becomes 0xE2 and takes 0x11, then 0x122 is cut to 0x22, the value
        // left. On the parallel port both writes are refused and the masked 0x55 remains.
        EXPECT_EQ(peek(0xE2), lpt ? 0x55 : 0x22);
        EXPECT_EQ(master.eReadMasterRegister(0x1E2, &v), lpt ? eBISS_INVALID_ADDRESS : eBISS_OK);

        EXPECT_EQ(rig.chip().misuseCount(), 0u);
        EXPECT_THAT(lpttest::misuse(), IsEmpty());
        EXPECT_THAT(ftemu::protocolErrors(), IsEmpty());
        if (usbio) {
            // The adapter is let go first, because the settled check is about what remains after
            // closing.
            master.eSetInterface(0, "");
            EXPECT_EQ(usbio->adapter.rejectedRequests(), 0u);
            EXPECT_EQ(usbio->adapter.checkSettled(), "");
        }
    }
}

TEST(BissClassRegisters, NoInterfaceAndFailingAdapter) {
    qztest::MasterRig rig;
    BissClass master;
    uint32_t v = 7;
    // Without a selected interface the call is refused before any transport is used, and the
    // output variable keeps its content.
    EXPECT_EQ(master.eWriteMasterRegister(0xE2, 1, 0xFFFFFFFF), eBISS_INVALID_INTERFACE);
    EXPECT_EQ(master.eReadMasterRegister(0xE2, &v), eBISS_INVALID_INTERFACE);
    EXPECT_EQ(v, 7u);  // left as it was
    bool eot = true;
    EXPECT_EQ(master.eReadEot(&eot), eBISS_INVALID_INTERFACE);

    ASSERT_EQ(rig.select(master, 4), eBISS_OK);
    ftemu_fail_calls("FT_Write", 0, 1, FTEMU_IO_ERROR);
    EXPECT_EQ(master.eWriteMasterRegister(0xE2, 1, 0xFFFFFFFF), eBISS_FTDI_FAILED);
    ftemu_fail_calls("FT_Read", 0, 1, FTEMU_IO_ERROR);
    EXPECT_EQ(master.eReadMasterRegister(0xE2, &v), eBISS_FTDI_FAILED);
    // A masked write whose read fails writes nothing.
    ftemu_fail_calls("FT_Read", 0, 1, FTEMU_IO_ERROR);
    ftemu_clear_records();
    EXPECT_EQ(master.eWriteMasterRegister(0xE2, 1, 0x0F), eBISS_FTDI_FAILED);
    // The one write is the read request of the read-modify-write. A second one would mean that a
    // value built on a failed read had reached the register.
    EXPECT_EQ(ftemu::callCount("FT_Write"), 1u);
    ftemu_fail_calls("FT_Read", 0, 0, 0);
    EXPECT_EQ(master.eReadMasterRegister(0xE2, &v), eBISS_OK);
    // The failed reads must leave no reply bytes queued, or a later read could take an old answer
    // for its own.
    EXPECT_EQ(ftemu::state().queued_reply_bytes, 0u);
}

}  // namespace
