// One connection driving the emulated KQ3U and KQ4U adapters end to end: interface selection,
// master setup on the chips' registers, the KQ3U extras, single-cycle data with the register
// access carried along, and adapters that leave the bus.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "EmulatedAdapters.h"
#include "RecordingMaster.h"
#include "biss/master/kq4/Kq4uUsbController.h"
#include "sim/kq4u/Kq4Registers.h"

namespace {

using namespace connection_test;

// What a slave of the models sends for a position: 24 bits, then nE and nW inactive.
constexpr uint32_t dataOfPosition(uint32_t position) { return (position << 2) | 3u; }

// ---- selection ----

class Selection : public EmulatedAdapters {};

// Each step checks both adapters, since a new selection has to release the old one. The limits
// follow the interface: 3 slaves and 8 registers on the KQ3U, 8 and 64 on the KQ4U, and the latter
// pair again with no interface.
TEST_F(Selection, OneConnectionGoesFourFiveNone) {
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    EXPECT_EQ(interfaceOf(h), 4u);
    EXPECT_EQ(comParam(h, eBISS_MAX_SLAVECNT), 3u);
    EXPECT_EQ(comParam(h, eBISS_MAX_REGCNT), 8u);
    // Text 0 is the serial number, which stays empty on the KQ3U; text 1 is the version of the
    // driver beneath.
    EXPECT_EQ(interfaceInfo(h, 0), "");
    EXPECT_EQ(interfaceInfo(h, 1), "02.12.28");
    EXPECT_EQ(ftdiState().open, 1);
    EXPECT_FALSE(kq4u->usbDevice().interfaceClaimed());

    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    EXPECT_EQ(interfaceOf(h), 5u);
    EXPECT_EQ(ftdiState().open, 0);
    EXPECT_TRUE(kq4u->usbDevice().interfaceClaimed());
    EXPECT_EQ(comParam(h, eBISS_MAX_SLAVECNT), 8u);
    EXPECT_EQ(comParam(h, eBISS_MAX_REGCNT), 64u);
    EXPECT_EQ(interfaceInfo(h, 0), "KQ4U0001");
    EXPECT_EQ(interfaceInfo(h, 1), biss::master::controller::Kq4uUsbController::getDriverVersionInfo());
    // rfind with position 0 looks at the start of the text alone, so this is a prefix test.
    EXPECT_EQ(interfaceInfo(h, 1).rfind("libusb1.", 0), 0u);

    ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
    EXPECT_EQ(interfaceOf(h), 0u);
    EXPECT_FALSE(kq4u->usbDevice().interfaceClaimed());
    EXPECT_EQ(comParam(h, eBISS_MAX_SLAVECNT), 8u);
    EXPECT_EQ(comParam(h, eBISS_MAX_REGCNT), 64u);
    EXPECT_EQ(interfaceInfo(h, 0), "");
    EXPECT_EQ(interfaceInfo(h, 1), "");
}

TEST_F(Selection, UnknownTypeKeepsTheInterfaceAndNoneOnNoneIsFine) {
    const uint32_t h = openConnection();
    EXPECT_EQ(BISS_SetInterface(h, 0, ""), 0);
    EXPECT_EQ(interfaceOf(h), 0u);
    EXPECT_EQ(interfaceInfo(h, 0), "");
    EXPECT_EQ(interfaceInfo(h, 1), "");
    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    // A type the library does not know is turned down before the current adapter is touched. Type
    // 6 is not in this list because it is known: it is looked for on the bus and gives 3 when
    // absent, as the next test shows.
    for (const uint32_t type : {1u, 3u, 7u, 0xFFFFFFFFu}) {
        EXPECT_EQ(BISS_SetInterface(h, type, ""), 4) << type;
    }
    EXPECT_EQ(interfaceOf(h), 5u);
    EXPECT_TRUE(kq4u->usbDevice().interfaceClaimed());
}

TEST_F(Selection, AMissingAdapterLeavesNothingHeldAndALaterSelectionWorks) {
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    ftemu_set_presence(ftdiAdapter, FTEMU_ABSENT);
    // Unlike an unknown type, a known one whose adapter is missing costs the connection its
    // current interface. The KQ4U has been released by then, and the connection ends with type 0.
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 3);
    EXPECT_EQ(interfaceOf(h), 0u);
    EXPECT_EQ(ftdiState().open, 0);
    EXPECT_FALSE(kq4u->usbDevice().interfaceClaimed());
    ftemu_set_presence(ftdiAdapter, FTEMU_PRESENT);
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 0);
    EXPECT_EQ(interfaceOf(h), 4u);

    // No KQ4U with that serial number: 3 with the controller's text; the KQ3U is closed.
    EXPECT_EQ(BISS_SetInterface(h, 5, "XYZ"), 3);
    EXPECT_NE(status().details.find("XYZ"), std::string::npos) << status().details;
    EXPECT_EQ(interfaceOf(h), 0u);
    EXPECT_EQ(ftdiState().open, 0);
    // The KQ5U product id: the KQ4U does not answer to it.
    EXPECT_EQ(BISS_SetInterface(h, 6, ""), 3);
    // Part of the serial number is enough to find the adapter: "0001" matches KQ4U0001.
    EXPECT_EQ(BISS_SetInterface(h, 5, "0001"), 0);
}

TEST_F(Selection, AFailureWhileTheStackIsBuiltIsUnhandledAndClosesTheAdapter) {
    const uint32_t h = openConnection();
    // The adapter opens, then its device information cannot be read.
    ftemu_fail_calls("FT_GetDeviceInfo", 0, 1, FTEMU_IO_ERROR);
    // The adapter is there and has been opened, so the result is the general code 15 and not the 3
    // of a missing one. The open handle has to be given back on this path too, which the state
    // below shows.
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 15);
    EXPECT_EQ(status().details.rfind("Unhandled runtime error: ", 0), 0u) << status().details;
    EXPECT_EQ(interfaceOf(h), 0u);
    EXPECT_EQ(ftdiState().open, 0);
    // Works without a reset of the emulator, as the injected error applied to the earlier attempt
    // alone.
    EXPECT_EQ(BISS_SetInterface(h, 4, ""), 0);
}

TEST_F(Selection, TheMastersIdentificationBecomesParametersZeroAndOne) {
    // Set before the selection, because the parameters are filled when the interface is chosen.
    // 0x47 differs from the 0x40 that parameter 0 has with no interface, so a value that was not
    // updated would be noticed.
    chip.setIdentification(0x47, 1);
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    EXPECT_EQ(comParam(h, eBISS_MASTER_VERSION), 0x47u);
    EXPECT_EQ(comParam(h, eBISS_MASTER_REVISION), 1u);
    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    EXPECT_EQ(comParam(h, eBISS_MASTER_VERSION), 0x40u);
    EXPECT_EQ(comParam(h, eBISS_MASTER_REVISION), kq4u->options().revision);
    ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
    EXPECT_EQ(comParam(h, eBISS_MASTER_VERSION), 0x40u);
}

TEST_F(Selection, InterfaceTextsAreCutToNinetyNineCharacters) {
    sim::kq4u::Kq4uOptions options;
    // The trailing spaces are missing from the text read back below.
    options.serial = "KQ4U0042   ";
    replaceKq4u(options);
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, 5, "0042"), 0);
    EXPECT_EQ(interfaceInfo(h, 0), "KQ4U0042");
    char text[BISS_INTERFACE_INFO_TEXT_SIZE] = {};
    // Index 2 is past the two texts, and it gives the same code 5 as a null buffer.
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 2, text), 5);
    EXPECT_EQ(BISS_GetInterfaceInfo(h, 0, nullptr), 5);

    // Lets go of the old device before replaceKq4u destroys it; the connection would otherwise
    // still hold it open.
    ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
    options.serial = std::string(126, 'S');
    replaceKq4u(options);
    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    // Longer than the text can get and filled with a mark, so that a write past the terminator
    // changes a visible byte instead of foreign memory. The 126 characters are cut to 99, the zero
    // lands at index 99, and index 100 keeps its mark.
    std::array<char, 128> buffer;
    buffer.fill('#');
    ASSERT_EQ(BISS_GetInterfaceInfo(h, 0, buffer.data()), 0);
    EXPECT_EQ(std::string(buffer.data()), std::string(99, 'S'));
    EXPECT_EQ(buffer[99], '\0');
    EXPECT_EQ(buffer[100], '#');
}

// ---- master setup, per adapter ----

using MasterSetup = OnEachAdapter;

TEST_P(MasterSetup, DefaultsReachTheChipsRegisters) {
    const uint32_t h = select();
    ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    // FREQR 2 (divisor 8) over FREQS 4 (2 MHz); FREQAGS 124: 8 kHz on the KQ3, free running on the KQ4.
    EXPECT_EQ(chipRegister(type(), 0xE6), (2u << 5) | 4u);
    EXPECT_EQ(chipRegister(type(), 0xE8), 124u);
    // The electrical interface is read from the master object, through the test seam, on both
    // adapters. The KQ4U model can show it as well, in the flags of its last transfer.
    const auto* const master = biss_2wq::BissHandleTestSeam::masterOf(handleOf(h));
    EXPECT_EQ(master->getPhysicalInterface(), biss::PhysicalInterface::rs422);
    if (type() == kq4uInterface) {
        EXPECT_FALSE(kq4u->lastFlags().ttl);
    }

    // These calls record the values in the connection; BISS_WriteMasterParams below takes them to
    // the chip. Register 0xE6 holds FREQR above bit 4 and FREQS below, so it goes from 0x44 to
    // 0x49 with FREQR unchanged.
    ASSERT_EQ(BISS_SetComParam(h, eBISS_PHYS_INTERFACE, 1), 0);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_FREQ_MASTER, 9), 0);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_FREQ_AGS, 200), 0);
    ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    EXPECT_EQ(chipRegister(type(), 0xE6), (2u << 5) | 9u);
    EXPECT_EQ(chipRegister(type(), 0xE8), 200u);
    EXPECT_EQ(master->getPhysicalInterface(), biss::PhysicalInterface::ttl);
    if (type() == kq4uInterface) {
        EXPECT_TRUE(kq4u->lastFlags().ttl);
    }
}

TEST_P(MasterSetup, DataLengthIsTheTotalLengthLessTheCrcWidth) {
    const uint32_t h = select();
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_FRAME_CRC_POLYNOMIAL, 0x43), 0);
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_FRAME_TOTAL_LENGTH, 20), 0);
    ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    EXPECT_EQ(handleOf(h).getDataChannels().at(0).dataLength, 14u);
    // Polynomial 0x43 takes 6 of the 20 bits. The KQ3U checks the CRC itself and is set for 14
    // bits, the KQ4U reads all 20; the register holds one less, 13 or 19.
    const uint32_t bitsRead = type() == kq3uInterface ? 14 : 20;
    EXPECT_EQ(firstChannelLength(), bitsRead - 1);

    // Five bits cannot hold a CRC of six. The call is refused before the chip is written, so the
    // register still has the length from above.
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_FRAME_TOTAL_LENGTH, 5), 0);
    EXPECT_EQ(BISS_WriteMasterParams(h), 7);
    EXPECT_EQ(status().details, "< configured CRC length");
    EXPECT_EQ(firstChannelLength(), bitsRead - 1);

    // Length 0 marks an unused channel and is accepted despite the polynomial; the CRC width is
    // not subtracted from it.
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_FRAME_TOTAL_LENGTH, 0), 0);
    EXPECT_EQ(BISS_WriteMasterParams(h), 0);
    EXPECT_EQ(handleOf(h).getDataChannels().at(0).dataLength, 0u);
}

TEST_P(MasterSetup, MasterRegistersAreReadAndWrittenWithTheirRangesChecked) {
    const uint32_t h = select();
    ASSERT_EQ(BISS_WriteMasterRegister(h, 0xE8, 0x30), 0);
    EXPECT_EQ(chipRegister(type(), 0xE8), 0x30u);
    uint32_t value = 0;
    ASSERT_EQ(BISS_ReadMasterRegister(h, 0xE8, &value), 0);
    EXPECT_EQ(value, 0x30u);
    value = 0;
    ASSERT_EQ(BISS_GetMasterRegister(h, 0xEB, &value), 0);
    EXPECT_EQ(value, chipRegister(type(), 0xEB));

    // Address and value must each fit in 8 bits, and they have separate codes: 6 for the address,
    // 7 for the value. The last line confirms that the refused writes left 0x30 in place.
    EXPECT_EQ(BISS_WriteMasterRegister(h, 256, 0), 6);
    EXPECT_EQ(BISS_WriteMasterRegister(h, 0xE8, 256), 7);
    EXPECT_EQ(BISS_ReadMasterRegister(h, 256, &value), 6);
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0xE8, nullptr), 5);
    EXPECT_EQ(chipRegister(type(), 0xE8), 0x30u);
}

INSTANTIATE_TEST_SUITE_P(Adapters, MasterSetup, testing::Values(kq3uInterface, kq4uInterface), adapterName);

class WithoutInterface : public EmulatedAdapters {};

// The missing interface is noticed before anything is written to the caller's variables, so value
// keeps its canary through all the calls. That is also why a single word can serve as both data
// arrays of BISS_ReadSCD.
TEST_F(WithoutInterface, MasterOperationsGiveFour) {
    const uint32_t h = openConnection();
    uint32_t value = canary;
    uint32_t crc = 0;
    EXPECT_EQ(BISS_WriteMasterParams(h), 4);
    EXPECT_EQ(BISS_InitBissComm(h), 4);
    EXPECT_EQ(BISS_WriteMasterRegister(h, 0xE8, 0), 4);
    EXPECT_EQ(BISS_ReadMasterRegister(h, 0xE8, &value), 4);
    EXPECT_EQ(BISS_GetMasterRegister(h, 0xE8, &value), 4);
    EXPECT_EQ(BISS_ReadSCD(h, &value, &value, &crc, 0, nullptr), 4);
    EXPECT_EQ(value, canary);
}

TEST_F(WithoutInterface, TheKq3ChannelLimitIsTranslated) {
    attachSlaves(3);
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    // Four lengths are accepted, since BISS_SetFrameParam does not compare with the adapter's
    // limit. The fourth channel is turned down when the setup is written to a KQ3U, which takes
    // three.
    for (uint32_t n = 0; n < 4; ++n) {
        ASSERT_EQ(BISS_SetFrameParam(h, n, eBISS_FRAME_TOTAL_LENGTH, 32), 0);
    }
    EXPECT_EQ(BISS_WriteMasterParams(h), 7);
    EXPECT_EQ(status().details, "Unsupported number of data channels");
}

// ---- KQ3U pins and link clock ----

class Kq3uExtras : public EmulatedAdapters {};

TEST_F(Kq3uExtras, PinsGoOutInOneWriteAndReadBack) {
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    ftemu_set_gpio_inputs(ftdiAdapter, 0xA5, 0x05);
    // Drops the calls made by the selection, so the count below covers the pin call alone.
    ftemu_clear_records();
    ASSERT_EQ(BISS_SetKq3uPins(h, 0xA5A, 0x0F0), 0);
    uint32_t writes = 0;
    for (uint32_t i = 0; i < ftemu_call_count(); ++i) {
        ftemu_call call{};
        ftemu_get_call(i, &call);
        writes += std::strcmp(call.function, "FT_Write") == 0 ? 1 : 0;
    }
    EXPECT_EQ(writes, 1u);
    // The 12-bit masks are split over two ports: the low eight bits of 0x0F0 and 0xA5A give 0xF0
    // and 0x5A, the upper four give 0x0 and 0xA. Only the lower half of the high port belongs to
    // these pins, hence the mask.
    const ftemu_adapter_state state = ftdiState();
    EXPECT_EQ(state.low_value, 0xF0);
    EXPECT_EQ(state.low_direction, 0x5A);
    EXPECT_EQ(state.high_value & 0x0F, 0x0);
    EXPECT_EQ(state.high_direction & 0x0F, 0xA);

    uint32_t outputs = canary;
    uint32_t levels = canary;
    ASSERT_EQ(BISS_GetKq3uPins(h, &outputs, &levels), 0);
    // For the levels, the driven pins give 0x0F0 & 0xA5A = 0x050. The remaining pins, 0x5A5, see
    // the outside levels 0x5A5. Together that is 0x5F5.
    EXPECT_EQ(outputs, 0xA5Au);
    // Outputs read back as driven, inputs as the adapter sees them.
    EXPECT_EQ(levels, 0x5F5u);
}

TEST_F(Kq3uExtras, PinsOfAnotherInterfaceDoNothing) {
    const uint32_t h = openConnection();
    uint32_t outputs = canary;
    uint32_t levels = canary;
    // Without a KQ3U the pin calls succeed and do nothing. The getter does not touch its outputs,
    // so a caller cannot tell from the code that nothing was read.
    EXPECT_EQ(BISS_SetKq3uPins(h, 0xFFF, 0xFFF), 0);
    EXPECT_EQ(BISS_GetKq3uPins(h, &outputs, &levels), 0);
    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    EXPECT_EQ(BISS_SetKq3uPins(h, 0xFFF, 0xFFF), 0);
    EXPECT_EQ(BISS_GetKq3uPins(h, &outputs, &levels), 0);
    EXPECT_EQ(outputs, canary);
    EXPECT_EQ(levels, canary);
}

TEST_F(Kq3uExtras, LinkClockAppliesFromTheNextTransfer) {
    const uint32_t h = openConnection();
    EXPECT_EQ(BISS_SetFtdiFreq(h, 5), 0);  // no KQ3U: recorded with code 0
    // Starts at -1, so the 0 below has to come from the call.
    int32_t number = -1;
    int32_t category = -1;
    char text[BISS_LAST_ERROR_TEXT_SIZE] = {};
    ASSERT_EQ(BISS_GetLastError(h, &number, &category, text), 0);
    EXPECT_EQ(number, 0);
    EXPECT_STREQ(text, "No error.");
    EXPECT_EQ(status().details, "");

    ASSERT_EQ(BISS_SetInterface(h, 4, ""), 0);
    uint32_t value = 0;
    for (const auto& [divisor, clock] : {std::pair<uint64_t, uint16_t>{5, 5}, {0, 0}, {2, 2}}) {
        SCOPED_TRACE(divisor);
        ASSERT_EQ(BISS_SetFtdiFreq(h, divisor), 0);
        // The new divisor reaches the adapter with the next transfer, so a register is read before
        // the clock is looked at.
        ASSERT_EQ(BISS_ReadMasterRegister(h, 0xEB, &value), 0);
        EXPECT_EQ(ftdiState().clock_divisor, clock);
    }
    // 2 (d + 1) past 64 bits: refused by the SPI clock, the link keeps its clock.
    for (const uint64_t divisor : {uint64_t{1} << 63, (uint64_t{1} << 63) - 1, ~uint64_t{0}, uint64_t{70000}}) {
        SCOPED_TRACE(divisor);
        // Computed in 64 bits, 2 (d + 1) would wrap to 2 for the first divisor and to 0 for the
        // next two, and so pass for a small number. 70000 does not wrap but exceeds the 16 bits of
        // the adapter's divisor. The 2 set last in the loop above stays in force.
        EXPECT_EQ(BISS_SetFtdiFreq(h, divisor), 15);
        ASSERT_EQ(BISS_ReadMasterRegister(h, 0xEB, &value), 0);
        EXPECT_EQ(ftdiState().clock_divisor, 2);
    }
    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    EXPECT_EQ(BISS_SetFtdiFreq(h, 5), 0);
}

// ---- single-cycle data, per adapter ----

class SingleCycleData : public OnEachAdapter {
protected:
    // Gives each slave a position of its own, 0x123456 and 0x124567 for the first two, so that
    // swapped channels would be noticed.
    void positions(unsigned count) {
        withSlaves(type(), [count](biss_sim::SlaveChain& c) {
            for (unsigned n = 0; n < count; ++n) {
                c.slave(n).setPosition(0x123456 + 0x1111 * n);
            }
        });
    }
};

TEST_P(SingleCycleData, GoodSlavesGiveTheirDataAndTheHighestGoodSlavesBit) {
    attachSlaves(2);
    positions(2);
    const uint32_t h = select();
    // One of two slaves is configured, so the second entry of the arrays is left alone. The first
    // is the position shifted by two with both inactive flags: 0x123456 * 4 + 3 = 0x48D15B.
    configureSlaves(h, 1);
    ScdResult r = readScd(h);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.high[0], 0u);
    EXPECT_EQ(r.low[0], 0x48D15Bu);
    EXPECT_EQ(r.low[1], canary);
    EXPECT_EQ(r.crcStatus, 1u);
    EXPECT_EQ(r.done, 0u);

    configureSlaves(h, 2);
    r = readScd(h);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.low[0], dataOfPosition(0x123456));
    EXPECT_EQ(r.low[1], dataOfPosition(0x124567));
    EXPECT_EQ(r.low[2], canary);
    // The bit of the highest good slave, not a mask of all good ones, which would be 3 here.
    EXPECT_EQ(r.crcStatus, 2u);
    // One entry after two reads: the store has the frame of this read and not the earlier one.
    ASSERT_EQ(handleOf(h).getScdFrameStore().size(), 1u);
    EXPECT_EQ(handleOf(h).getScdFrameStore()[0].dataChannels.size(), 2u);
}

TEST_P(SingleCycleData, ABadCrcFailsTheCallAfterTheFrameIsStored) {
    attachSlaves(2);
    positions(2);
    const uint32_t h = select();
    configureSlaves(h, 2);
    // Set after the configuration, so the setup runs on a good line and the read is the first to
    // meet the fault.
    withSlaves(type(), [](biss_sim::SlaveChain& c) { c.slave(0).faults().corruptDataCrc = true; });
    const ScdResult r = readScd(h);
    EXPECT_EQ(r.code, 15);
    // The status is still written for the good slave 1, whereas the data arrays and the done flag
    // are not. The data can be found in the frame store, with crcOk telling the channels apart.
    EXPECT_EQ(r.crcStatus, 2u);
    for (size_t n = 0; n < r.high.size(); ++n) {
        EXPECT_EQ(r.high[n], canary) << n;
        EXPECT_EQ(r.low[n], canary) << n;
    }
    EXPECT_EQ(r.done, canary);
    const auto& store = handleOf(h).getScdFrameStore();
    ASSERT_EQ(store.size(), 1u);
    ASSERT_EQ(store[0].dataChannels.size(), 2u);
    EXPECT_FALSE(store[0].dataChannels[0].crcOk);
    EXPECT_EQ(store[0].dataChannels[1].data.get<uint32_t>(0), dataOfPosition(0x124567));
}

TEST_P(SingleCycleData, GrayCodedBitsAreConvertedInTheirRangeOnly) {
    withSlaves(type(), [](biss_sim::SlaveChain& c) {
        biss_sim::DataChannelConfig channel;
        channel.errorBit = false;
        channel.warningBit = false;
        c.slave(0).setDataChannel(channel);
        c.slave(0).setPosition(0x6);
    });
    const uint32_t h = select();
    // Without the error and warning bits a slave sends 24 data bits and 6 of CRC, 30 in all.
    configureSlaves(h, 1, 30);
    ScdResult r = readScd(h);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.low[0], 0x6u);
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_FRAME_GRAY_UPPER_BIT, 3), 0);
    r = readScd(h);
    // Read as Gray code, 110 becomes 100: the top bit stays, and each lower bit is XORed with the
    // result bit above it. With the lower bound raised to 3, bits 0 to 2 fall outside the range
    // and 6 comes back unchanged. Neither change needs a new BISS_WriteMasterParams.
    EXPECT_EQ(r.low[0], 0x4u);
    ASSERT_EQ(BISS_SetFrameParam(h, 0, eBISS_FRAME_GRAY_LOWER_BIT, 3), 0);
    r = readScd(h);
    EXPECT_EQ(r.low[0], 0x6u);
}

// With no channel configured the read is not an error: a frame is stored, no slave's bit is set
// and the caller's arrays stay as they were.
TEST_P(SingleCycleData, NoConfiguredSlaveReadsAFrameAndCopiesNothing) {
    const uint32_t h = select();
    ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    ASSERT_EQ(BISS_InitBissComm(h), 0);
    const ScdResult r = readScd(h);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.crcStatus, 0u);
    EXPECT_EQ(r.low[0], canary);
    EXPECT_EQ(handleOf(h).getScdFrameStore().size(), 1u);
}

TEST_P(SingleCycleData, RegisterAccessTwoIsRefusedWithoutAFrame) {
    const uint32_t h = select();
    configureSlaves(h, 1);
    // Taken after the setup, so that frames sent by it do not count.
    const uint64_t frames = framesOnTheLine(type());
    const ScdResult r = readScd(h, 2);
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.crcStatus, 0u);
    EXPECT_EQ(framesOnTheLine(type()), frames);
    EXPECT_TRUE(handleOf(h).getScdFrameStore().empty());
}

TEST_P(SingleCycleData, AQueuedReadReportsDoneInExactlyOneLaterCall) {
    withSlaves(type(), [](biss_sim::SlaveChain& c) { c.slave(0).setRegisterValue(0x10, 0x5A); });
    const uint32_t h = select();
    configureSlaves(h, 1);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_SCD_REG_ADR, 0x10), 0);
    // The 1 queues the access and the later calls pass 0 to carry it on. BiSS moves register data
    // along with the frames a little at a time, so the result takes many reads.
    ScdResult r = readScd(h, 1);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.done, 0u);
    int doneCalls = 0;
    int firstDone = -1;
    for (int call = 0; call < 300; ++call) {
        r = readScd(h, 0);
        ASSERT_EQ(r.code, 0) << call;
        EXPECT_EQ(r.crcStatus, 1u);
        if (r.done == 1) {
            ++doneCalls;
            firstDone = firstDone < 0 ? call : firstDone;
            // The data must be in place in the very call that reports done.
            EXPECT_EQ(comParam(h, eBISS_SCD_REG_DATA), 0x5Au);
        } else {
            EXPECT_EQ(r.done, 0u);
        }
        // Goes on for some 20 reads after the first report, to catch a second one.
        if (firstDone >= 0 && call > firstDone + 20) {
            break;
        }
    }
    EXPECT_EQ(doneCalls, 1);
    EXPECT_EQ(comParam(h, eBISS_SCD_REG_DATA), 0x5Au);
}

TEST_P(SingleCycleData, AQueuedWriteLandsInTheSlave) {
    const uint32_t h = select();
    configureSlaves(h, 1);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_SCD_REG_ADR, 0x10), 0);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_SCD_REG_WRITE, 1), 0);
    ASSERT_EQ(BISS_SetComParam(h, eBISS_SCD_REG_DATA, 0xA5), 0);
    uint32_t high[8];
    uint32_t low[8];
    uint32_t crc = 0;
    // A null done pointer is accepted, so progress is followed in the slave model itself. The loop
    // ends as soon as the register has the new value, or after 300 reads.
    ASSERT_EQ(BISS_ReadSCD(h, high, low, &crc, 1, nullptr), 0);
    uint8_t written = 0;
    for (int call = 0; call < 300 && written != 0xA5; ++call) {
        ASSERT_EQ(BISS_ReadSCD(h, high, low, &crc, 0, nullptr), 0);
        withSlaves(type(), [&written](biss_sim::SlaveChain& c) { written = c.slave(0).registerValue(0x10); });
    }
    EXPECT_EQ(written, 0xA5);
    // Position data keep arriving while the register access is under way; position 0 reads as 3,
    // the two inactive flags.
    EXPECT_EQ(low[0], dataOfPosition(0));
}

TEST_P(SingleCycleData, FewerChannelsThanSlavesIsAnUnhandledRangeError) {
    attachSlaves(2);
    const uint32_t h = select();
    configureSlaves(h, 1);
    // Not followed by BISS_WriteMasterParams, so the handle counts two slaves while one data
    // channel is built. The read ends in the general error before a frame is stored or a value
    // copied.
    ASSERT_EQ(BISS_SetFrameParam(h, 1, eBISS_FRAME_TOTAL_LENGTH, 32), 0);
    const ScdResult r = readScd(h);
    EXPECT_EQ(r.code, 15);
    EXPECT_EQ(status().details.rfind("Unhandled runtime error: ", 0), 0u) << status().details;
    EXPECT_EQ(r.low[0], canary);
    EXPECT_TRUE(handleOf(h).getScdFrameStore().empty());
}

TEST_P(SingleCycleData, AnAdapterUnpluggedBeforeTheReadAndSelectedAgain) {
    const uint32_t h = select();
    configureSlaves(h, 1);
    ASSERT_EQ(readScd(h).code, 0);
    if (type() == kq3uInterface) {
        ftemu_unplug_after(ftdiAdapter, 0);
        // The KQ3U gives 8 on every read after it is gone, the KQ4U gives 15 when it was missing
        // before the read began.
        EXPECT_EQ(readScd(h).code, 8);
        EXPECT_EQ(readScd(h).code, 8);
        // Plugged in again: the new selection closes the old handle first.
        ftemu_replug(ftdiAdapter);
    } else {
        kq4u->unplug();
        EXPECT_EQ(readScd(h).code, 15);
        // The connection releases the lost device before replaceKq4u destroys it. The KQ3U branch
        // needs no such step, because its adapter object stays and the next selection closes the
        // old handle.
        ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
        replaceKq4u({});
    }
    ASSERT_EQ(BISS_SetInterface(h, type(), ""), 0);
    // The new selection does not bring the slave setup back to the chip, so it is written again
    // before the read.
    configureSlaves(h, 1);
    const ScdResult r = readScd(h);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.low[0], dataOfPosition(0));
}

INSTANTIATE_TEST_SUITE_P(Adapters, SingleCycleData, testing::Values(kq3uInterface, kq4uInterface), adapterName);

TEST_F(Selection, TheKq4uUnpluggedMidReplyThenGone) {
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, 5, ""), 0);
    configureSlaves(h, 1);
    ASSERT_EQ(readScd(h).code, 0);
    // The device goes away after 10 bytes of a reply, so this read breaks off with 8. The next one
    // finds no device at the start and gives 15, as after a plain unplug.
    kq4u->unplugAfterInBytes(10);
    EXPECT_EQ(readScd(h).code, 8);
    EXPECT_EQ(readScd(h).code, 15);
    ASSERT_EQ(BISS_SetInterface(h, 0, ""), 0);
    // Puts a fresh device in place, and the checks in TearDown then run on that one.
    replaceKq4u({});
}

}  // namespace
