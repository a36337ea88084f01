// The connection's master operations against a recording, throwing stand-in for the driver
// stacks: the order of the master calls, the values passed, and every translation row.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "RecordingMaster.h"
#include "StandInConnection.h"
#include "foundation/CommunicationInterfaceException.h"

namespace {

using namespace connection_test;
using Calls = std::vector<std::string>;

// Both helpers go through the public functions, so the tests set and see parameters as a caller of
// the library does.
class MasterDouble : public StandInConnection {
protected:

    // The odd start value shows up in the result if the call succeeds without writing. EXPECT is
    // used because an ASSERT can't stand in a function that returns a value.
    uint32_t comParam(uint32_t id) {
        uint32_t value = 0xDEAD;
        EXPECT_EQ(BISS_GetComParam(handle, id, &value), 0);
        return value;
    }

    // A failing ASSERT leaves this helper but not the test that called it, which runs on with the
    // failure noted.
    void setFrame(uint32_t slave, uint32_t type, uint32_t value) {
        ASSERT_EQ(BISS_SetFrameParam(handle, slave, type, value), 0);
    }
};

// Answers for the one address asked: 235 gives the version, 234 the revision, anything else 0.
// Asking for 234 with 0x47 and 0x01 yields the single entry 234 to 0x01.
std::map<unsigned char, unsigned char> identification(unsigned char address, unsigned char version,
                                                      unsigned char revision) {
    return {{address, address == 235 ? version : address == 234 ? revision : 0}};
}

TEST_F(MasterDouble, SelectionReadsRevisionThenVersionIntoParametersOneAndZero) {
    script->registers = [](unsigned char a) { return identification(a, 0x47, 0x01); };
    // Calls the library function directly instead of select, because the reads made during
    // selection are what is checked next.
    ASSERT_EQ(BISS_SetInterface(handle, 5, ""), 0);
    EXPECT_EQ(script->calls, (Calls{"readMasterRegister 234 1", "readMasterRegister 235 1"}));
    EXPECT_EQ(comParam(eBISS_MASTER_VERSION), 0x47u);
    EXPECT_EQ(comParam(eBISS_MASTER_REVISION), 0x01u);

    // Deselecting reads nothing and keeps them.
    script->calls.clear();
    ASSERT_EQ(BISS_SetInterface(handle, 0, ""), 0);
    EXPECT_TRUE(script->calls.empty());
    EXPECT_EQ(comParam(eBISS_MASTER_VERSION), 0x47u);
}

TEST_F(MasterDouble, FailingVersionReadKeepsTheInterfaceAndTheOldIdentification) {
    script->registers = [](unsigned char a) { return identification(a, 0x47, 0x01); };
    select(5);
    // The second master would identify itself differently, so a value taken over too early can be
    // told from the old one.
    script->registers = [](unsigned char a) { return identification(a, 0x99, 0x09); };
    script->fault = throwOn("readMasterRegister 235", biss::exception::CommunicationFailed("no answer"));
    // The call reports 12, yet type 4 is selected afterwards. The revision read, which comes
    // first, had already returned 0x09; it must not be stored, or parameters 0 and 1 would
    // describe two different masters.
    EXPECT_EQ(BISS_SetInterface(handle, 4, ""), 12);
    EXPECT_EQ(script->calls, (Calls{"readMasterRegister 234 1", "readMasterRegister 235 1"}));
    uint32_t type = 0;
    EXPECT_EQ(BISS_GetInterface(handle, &type), 0);
    EXPECT_EQ(type, 4u);
    EXPECT_EQ(comParam(eBISS_MASTER_VERSION), 0x47u);
    EXPECT_EQ(comParam(eBISS_MASTER_REVISION), 0x01u);
}

TEST_F(MasterDouble, NullDeviceTextIsRefusedBeforeAnythingChanges) {
    select(5);
    // Type 4 would be valid with a text, so the old type 5 seen below shows that the null check
    // comes before the selection changes.
    EXPECT_EQ(BISS_SetInterface(handle, 4, nullptr), 15);
    EXPECT_EQ(status().details, "Unhandled runtime error: null device text");
    uint32_t type = 0;
    BISS_GetInterface(handle, &type);
    EXPECT_EQ(type, 5u);
}

TEST_F(MasterDouble, MasterSetupCallsInOrderWithTheTranslatedValues) {
    struct Case {
        uint32_t interfaceType;
        std::vector<std::pair<uint32_t, uint32_t>> comParams;
        Calls calls;
    };
    // The first two rows set no parameters and differ in the default frame rate: inf for type 5,
    // 8000 for type 4. The others show that protocols pass unchanged, while clock settings are
    // looked up or computed: master frequency 9 gives 1000000, 17 gives 500000 and 31 gives 62500;
    // register frequency 0 gives a divisor of 2 and 7 gives 256. Physical interface 1 becomes 0,
    // and both 2 and 0xFFFFFFFF become 2.
    const Case cases[] = {
        {5, {},
         {"setProtocol 0", "setMasterClock 2000000", "setBissBRegisterCommunicationClockDivisor 8", "setFrameRate inf",
          "configurePhysicalInterface 2", "getDataChannels", "initPhysicalDataChannel"}},
        {4, {},
         {"setProtocol 0", "setMasterClock 2000000", "setBissBRegisterCommunicationClockDivisor 8", "setFrameRate 8000",
          "configurePhysicalInterface 2", "getDataChannels", "initPhysicalDataChannel"}},
        {4, {{eBISS_PROTOCOL, 2}, {eBISS_FREQ_MASTER, 17}, {eBISS_FREQ_REG, 7}, {eBISS_FREQ_AGS, 200},
             {eBISS_PHYS_INTERFACE, 1}},
         {"setProtocol 2", "setMasterClock 500000", "setBissBRegisterCommunicationClockDivisor 256",
          "setFrameRate 438", "configurePhysicalInterface 0", "getDataChannels", "initPhysicalDataChannel"}},
        {6, {{eBISS_PROTOCOL, 1}, {eBISS_FREQ_MASTER, 31}, {eBISS_FREQ_REG, 0}, {eBISS_FREQ_AGS, 125},
             {eBISS_PHYS_INTERFACE, 2}},
         {"setProtocol 1", "setMasterClock 62500", "setBissBRegisterCommunicationClockDivisor 2", "setFrameRate 0",
          "configurePhysicalInterface 2", "getDataChannels", "initPhysicalDataChannel"}},
        {5, {{eBISS_FREQ_MASTER, 9}, {eBISS_FREQ_AGS, 0}, {eBISS_PHYS_INTERFACE, 0xFFFFFFFF}},
         {"setProtocol 0", "setMasterClock 1000000", "setBissBRegisterCommunicationClockDivisor 8",
          "setFrameRate 1000000", "configurePhysicalInterface 2", "getDataChannels", "initPhysicalDataChannel"}},
    };
    for (const Case& c : cases) {
        // The frame rate entry differs in all five rows, so it names the failing one.
        SCOPED_TRACE(c.calls[3]);
        // A fresh connection starts from the default parameters; without it the values set by one
        // row would leak into the next.
        BISS_Close(handle);
        handle = openConnection();
        select(c.interfaceType);
        for (const auto& [id, value] : c.comParams) {
            ASSERT_EQ(BISS_SetComParam(handle, id, value), 0);
        }
        EXPECT_EQ(BISS_WriteMasterParams(handle), 0);
        // Compares the whole record, so an extra call, a missing one or a changed order fails as
        // well as a wrong value.
        EXPECT_EQ(script->calls, c.calls);
    }
}

TEST_F(MasterDouble, DataLengthIsTheTotalLengthLessTheCrcWidth) {
    select(5);
    // The highest set bit of 0x43 is bit 6, so the CRC takes six bits and a total length of 20
    // leaves 14 for data.
    setFrame(0, eBISS_FRAME_CRC_POLYNOMIAL, 0x43);
    setFrame(0, eBISS_FRAME_TOTAL_LENGTH, 20);
    setFrame(1, eBISS_FRAME_TOTAL_LENGTH, 0);
    setFrame(2, eBISS_FRAME_TOTAL_LENGTH, 3);  // no polynomial: no CRC bits
    ASSERT_EQ(BISS_WriteMasterParams(handle), 0);
    // Slave 1 has length 0 and still gets a channel, which keeps channel positions equal to slave
    // numbers.
    ASSERT_EQ(script->channelsAtInit.size(), 3u);
    EXPECT_EQ(script->channelsAtInit[0].dataLength, 14u);
    EXPECT_EQ(script->channelsAtInit[0].crcPolynomial, 0x43u);
    EXPECT_EQ(script->channelsAtInit[1].dataLength, 0u);
    EXPECT_EQ(script->channelsAtInit[2].dataLength, 3u);
    EXPECT_EQ(handleOf(handle).getDataChannels()[0].dataLength, 14u);

    // Five bits can't hold the six of the CRC. The subtraction would go below zero, so the call is
    // refused with 7 instead.
    setFrame(0, eBISS_FRAME_TOTAL_LENGTH, 5);
    script->calls.clear();
    EXPECT_EQ(BISS_WriteMasterParams(handle), 7);
    EXPECT_EQ(status().details, "< configured CRC length");
    // The master settings before the channels went through; the channels did not.
    EXPECT_EQ(script->calls.back(), "configurePhysicalInterface 2");
}

// One row of a translation table: when operation fails with the exception that raise throws, the
// library call must return code and leave details in the status. Rows with different exception
// types fit one table because raise hides the type.
struct TranslationCase {
    const char* operation;    // the master call that fails
    std::function<void()> raise;
    int code;
    const char* details;
};

template <typename E>
std::function<void()> raises(const char* message = "driver text") {
    return [message] { throw E(message); };
}

// Runs call once per row with that row's fault in place. An operation matches when its record
// starts with the row's text, so "startAsynchronous" covers both the read and the write, and an
// empty text matches whatever comes first.
void expectTranslations(MasterDouble& fixture, const std::vector<TranslationCase>& cases,
                        const std::function<int()>& call, RecordingMaster::Script& script) {
    for (const TranslationCase& c : cases) {
        SCOPED_TRACE(std::string(c.operation) + " -> " + std::to_string(c.code));
        script.fault = [&c](const std::string& operation) {
            if (operation.rfind(c.operation, 0) == 0) {
                c.raise();
            }
        };
        EXPECT_EQ(call(), c.code);
        EXPECT_EQ(status().details, c.details);
        // The fault refers to the loop's row, so it has to go before the table does. Clearing it
        // also lets calls after the table run undisturbed.
        script.fault = nullptr;
    }
    static_cast<void>(fixture);
}

TEST_F(MasterDouble, MasterSetupTranslatesTheMastersErrors) {
    select(5);
    setFrame(0, eBISS_FRAME_TOTAL_LENGTH, 32);
    expectTranslations(
        *this,
        {
            {"setProtocol", raises<biss::exception::ProtocolNotSupported>(), 7, "Protocol not supported"},
            {"initPhysicalDataChannel", raises<biss::exception::UnsupportedDataChannelLength>(), 7,
             "Unsupported data channel length"},
            {"initPhysicalDataChannel", raises<biss::exception::UnsupportedCountOfDataChannels>(), 7,
             "Unsupported number of data channels"},
            {"setFrameRate", raises<usb::exception::Timeout>(), 8, ""},
            {"setMasterClock", raises<biss::exception::CommunicationFailed>(), 8, ""},
            {"configurePhysicalInterface", raises<biss::exception::NotSupported>(), 8, ""},
            {"setMasterClock", raises<std::invalid_argument>("clock"), 15, "Unhandled runtime error: clock"},
        },
        [this] { return BISS_WriteMasterParams(handle); }, *script);
}

// The same exception has different codes in different operations, so each has its own table. biss
// CommunicationFailed gives 15 here, 8 in the master setup, 12 for master registers and 13 when
// reading single-cycle data.
TEST_F(MasterDouble, StartTranslatesTheMastersErrors) {
    select(5);
    expectTranslations(*this,
                       {
                           {"initCommunication", raises<biss::exception::Timeout>(), 13, ""},
                           {"initCommunication", raises<usb::exception::CommunicationFailed>(), 8, ""},
                           {"initCommunication", raises<usb::exception::DeviceDisconnected>(), 15, ""},
                           {"initCommunication", raises<biss::exception::MasterError>(), 15, ""},
                           {"initCommunication", raises<biss::exception::CommunicationFailed>(), 15, ""},
                       },
                       [this] { return BISS_InitBissComm(handle); }, *script);
    EXPECT_EQ(BISS_InitBissComm(handle), 0);
    EXPECT_EQ(script->calls.back(), "initCommunication");
}

TEST_F(MasterDouble, MasterRegistersTranslateTheMastersErrors) {
    select(5);
    // The empty operation text lets the three register functions share these rows, whichever
    // master call they make.
    const std::vector<TranslationCase> rows{
        {"", raises<biss::exception::CommunicationFailed>(), 12, ""},
        {"", raises<biss::exception::RegisterAccessFailed>(), 12, ""},
        {"", raises<usb::exception::Timeout>(), 8, ""},
        {"", raises<biss::exception::Timeout>(), 8, ""},
    };
    uint32_t value = 0xDEAD;
    expectTranslations(*this, rows, [this] { return BISS_WriteMasterRegister(handle, 0xE6, 0x44); }, *script);
    expectTranslations(*this, rows, [&] { return BISS_ReadMasterRegister(handle, 0xE6, &value); }, *script);
    expectTranslations(*this, rows, [&] { return BISS_GetMasterRegister(handle, 0xE6, &value); }, *script);
    // None of the failed reads may write to the caller's variable.
    EXPECT_EQ(value, 0xDEADu);

    script->calls.clear();
    EXPECT_EQ(BISS_WriteMasterRegister(handle, 0xE6, 0x44), 0);
    // The record is decimal: 0xE6 is 230 and 0x44 is 68.
    EXPECT_EQ(script->calls, (Calls{"writeMasterRegister 230 68"}));
    script->registers = [](unsigned char a) { return std::map<unsigned char, unsigned char>{{a, 0xA7}}; };
    EXPECT_EQ(BISS_GetMasterRegister(handle, 0xFF, &value), 0);
    EXPECT_EQ(value, 0xA7u);

    // An answer without the register asked for.
    script->registers = [](unsigned char a) {
        return std::map<unsigned char, unsigned char>{{static_cast<unsigned char>(a + 1), 1}};
    };
    value = 0xDEAD;
    EXPECT_EQ(BISS_ReadMasterRegister(handle, 0x10, &value), 12);
    EXPECT_EQ(status().details, "Invalid Responsee.");
    EXPECT_EQ(value, 0xDEADu);
}

// ---- single-cycle data ----

class ScdDouble : public MasterDouble {
protected:
    // Giving frame parameters to slaves 0 to count - 1 is what makes them configured; without this
    // a read copies no values. Calling it again with a higher count extends the set.
    void slaves(uint32_t count) {
        for (uint32_t n = 0; n < count; ++n) {
            setFrame(n, eBISS_FRAME_TOTAL_LENGTH, 64);
        }
    }
    ScdResult read(uint32_t withRegisterAccess = 0) { return readScd(handle, withRegisterAccess); }
};

TEST_F(ScdDouble, GrayRangesConvertOnlyBitsZeroToSixtyThree) {
    select(5);
    slaves(1);
    struct Case {
        uint32_t upper, lower;
        uint64_t value;
        uint32_t bits;
        uint64_t expected;
    };
    // Gray decoding runs down from the upper bit, each result bit being the XOR of the bits from
    // there to its own place. For 0x6, binary 0110, over bits 3 to 0 this gives 0100, which is 4.
    // With just bit 63 set, the range 63 to 0 becomes all ones and 200 to 60 turns on bits 63 to
    // 60. A range of a single bit changes nothing.
    const Case cases[] = {
        {63, 0, 0x8000000000000000u, 64, ~uint64_t{0}},
        {3, 0, 0x6, 64, 0x4},
        {3, 3, 0x6, 64, 0x6},
        {2, 3, 0x6, 64, 0x6},                              // upper below lower: none
        {100, 64, 0x8000000000000006u, 64, 0x8000000000000006u},  // the whole range above bit 63
        {200, 60, 0x8000000000000000u, 64, 0xF000000000000000u},  // cut at bit 63
        {0, 0, 0x123456789ABCDEF0u, 70, 0x123456789ABCDEF0u},      // a 70-bit value: bits 0..63
        {0, 0, 0x5, 3, 0x5},
        {0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.upper) + ".." + std::to_string(c.lower));
        setFrame(0, eBISS_FRAME_GRAY_UPPER_BIT, c.upper);
        setFrame(0, eBISS_FRAME_GRAY_LOWER_BIT, c.lower);
        auto channel = channelOf(c.value, c.bits);
        // Sets a bit above the 64 that the two result words can hold; it must not disturb them.
        if (c.bits > 64) {
            channel.data.setBit(69, true);
        }
        script->frames = {frameOf({channel})};
        const ScdResult r = read();
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.high[0], static_cast<uint32_t>(c.expected >> 32));
        EXPECT_EQ(r.low[0], static_cast<uint32_t>(c.expected));
        // One slave is configured, so the slot after it must keep its marker.
        EXPECT_EQ(r.high[1], canary);
        EXPECT_EQ(r.crcStatus, 1u);
        EXPECT_EQ(r.done, 0u);
    }
}

// The status is a single bit for the highest good slave, 1 shifted by its number, and not a mask
// of the good ones. Slaves 0 and 1 good gives 2, not 3; all three good gives 4, not 7. After a bad
// CRC the values and the done flag stay unwritten.
TEST_F(ScdDouble, CrcStatusHoldsTheHighestGoodSlaveAndABadOneFailsTheCall) {
    select(5);
    slaves(3);
    script->frames = {frameOf({channelOf(1, 8), channelOf(2, 8), channelOf(3, 8, false)})};
    ScdResult r = read();
    EXPECT_EQ(r.code, 15);
    EXPECT_EQ(r.crcStatus, 2u);
    EXPECT_EQ(r.high[0], canary);
    EXPECT_EQ(r.low[0], canary);
    EXPECT_EQ(r.done, canary);
    // The frame is stored although the call fails, so its raw data can still be looked at. The 7
    // is the default extra word of frameOf.
    ASSERT_EQ(handleOf(handle).getScdFrameStore().size(), 1u);
    EXPECT_EQ(handleOf(handle).getScdFrameStore()[0].extraWord, 7u);
    EXPECT_EQ(handleOf(handle).getScdFrameStore()[0].dataChannels[2].data.get<uint32_t>(0), 3u);

    script->frames = {frameOf({channelOf(1, 8), channelOf(2, 8), channelOf(3, 8)}, 8)};
    r = read();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.crcStatus, 4u);
    EXPECT_EQ(std::vector<uint32_t>(r.low.begin(), r.low.begin() + 4), (std::vector<uint32_t>{1, 2, 3, canary}));
    EXPECT_EQ(handleOf(handle).getScdFrameStore()[0].extraWord, 8u);
}

TEST_F(ScdDouble, NoSlavesOrNoChannelsReadAFrameAndCopyNothing) {
    select(5);
    script->frames = {frameOf({channelOf(1, 8)}, 3)};
    ScdResult r = read();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.crcStatus, 0u);
    EXPECT_EQ(r.high[0], canary);
    EXPECT_EQ(r.done, 0u);
    EXPECT_EQ(handleOf(handle).getScdFrameStore().at(0).extraWord, 3u);

    slaves(2);
    // A frame with no channels at all counts as success even with two slaves configured, unlike
    // one that has some channels but too few.
    script->frames = {frameOf({}, 4)};
    r = read();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.crcStatus, 0u);
    EXPECT_EQ(r.low[0], canary);
    EXPECT_EQ(handleOf(handle).getScdFrameStore().at(0).extraWord, 4u);
}

TEST_F(ScdDouble, FewerChannelsThanSlavesIsARangeErrorAndKeepsTheStore) {
    select(5);
    slaves(1);
    script->frames = {frameOf({channelOf(1, 8)}, 1)};
    ASSERT_EQ(read().code, 0);
    slaves(2);
    script->frames = {frameOf({channelOf(1, 8)}, 2)};
    const ScdResult r = read();
    EXPECT_EQ(r.code, 15);
    // The text after the prefix comes from the range error itself and may differ between standard
    // libraries, so it is checked just for being there.
    EXPECT_EQ(status().details.rfind("Unhandled runtime error: ", 0), 0u) << status().details;
    EXPECT_GT(status().details.size(), std::string("Unhandled runtime error: ").size());
    EXPECT_EQ(r.crcStatus, 1u);  // slave 0 was processed
    EXPECT_EQ(r.low[0], canary);
    // The second frame carried 2; finding 1 shows that it was not stored.
    EXPECT_EQ(handleOf(handle).getScdFrameStore().at(0).extraWord, 1u);
}

TEST_F(ScdDouble, RegisterAccessQueuedFromTheParametersReportsThroughItsCallback) {
    select(5);
    slaves(1);
    script->frames = {frameOf({channelOf(1, 8)})};
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_SCD_REG_SLAVE, 2), 0);
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_SCD_REG_ADR, 0x10), 0);

    // A read: the byte read lands in parameter 10, in the call whose frame completes it.
    std::vector<unsigned char> answer{0x5A, 0x11};
    script->fault = [&](const std::string& call) {
        // The call is already in the record when the fault runs. The first read leaves two
        // entries, so size 3 is the frame of the second read, one call after the access was
        // queued. The third read makes it 4, and the callback does not run again.
        if (call == "readSingleCycleDataFrame" && script->calls.size() == 3 && script->queuedRead) {
            script->queuedRead(answer);
        }
    };
    ScdResult r = read(1);
    EXPECT_EQ(script->calls, (Calls{"startAsynchronousReadSlaveRegisters 2 16 1", "readSingleCycleDataFrame"}));
    EXPECT_EQ(r.done, 0u);
    r = read(0);
    EXPECT_EQ(r.done, 1u);
    // Of the two bytes answered, the first goes into the parameter.
    EXPECT_EQ(comParam(eBISS_SCD_REG_DATA), 0x5Au);
    EXPECT_EQ(read(0).done, 0u);

    // An empty answer completes the access and leaves parameter 10.
    script->calls.clear();
    answer.clear();
    script->fault = [&](const std::string& call) {
        if (call == "readSingleCycleDataFrame" && script->queuedRead) {
            // Takes the callback out before running it, so that later frames don't complete the
            // same access twice. Here it runs in the very call that queued it, hence done is 1 at
            // once.
            auto done = std::move(script->queuedRead);
            script->queuedRead = nullptr;
            done(answer);
        }
    };
    EXPECT_EQ(read(1).done, 1u);
    EXPECT_EQ(comParam(eBISS_SCD_REG_DATA), 0x5Au);

    // A write of parameter 10's low byte; a null accessDone is fine.
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_SCD_REG_WRITE, 1), 0);
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_SCD_REG_DATA, 0xA5), 0);
    script->calls.clear();
    script->fault = [&](const std::string& call) {
        if (call == "readSingleCycleDataFrame" && script->queuedWrite) {
            auto done = std::move(script->queuedWrite);
            script->queuedWrite = nullptr;
            done(1);
        }
    };
    uint32_t high[8]{};
    uint32_t low[8]{};
    uint32_t crc = 0;
    EXPECT_EQ(BISS_ReadSCD(handle, high, low, &crc, 1, nullptr), 0);
    // 0x10 is recorded as 16 and 0xA5 as 165.
    EXPECT_EQ(script->calls, (Calls{"startAsynchronousWriteSlaveRegisters 2 16 165", "readSingleCycleDataFrame"}));
    EXPECT_EQ(crc, 1u);
}

TEST_F(ScdDouble, RefusedCallsReadNoFrame) {
    uint32_t high[8]{};
    uint32_t low[8]{};
    uint32_t crc = canary;
    EXPECT_EQ(BISS_ReadSCD(handle, high, low, &crc, 0, nullptr), 4);
    // The CRC status is cleared even when the call is refused, so a caller can't mistake an old
    // value for a good slave.
    EXPECT_EQ(crc, 0u);
    select(5);
    slaves(1);
    crc = canary;
    // The register access flag takes 0 or 1; 2 is refused with 5, as is a missing place for the
    // CRC status.
    EXPECT_EQ(BISS_ReadSCD(handle, high, low, &crc, 2, nullptr), 5);
    EXPECT_EQ(crc, 0u);
    EXPECT_EQ(BISS_ReadSCD(handle, high, low, nullptr, 0, nullptr), 5);
    EXPECT_TRUE(script->calls.empty());
}

TEST_F(ScdDouble, ReadTranslatesTheMastersErrorsAndKeepsTheStore) {
    select(5);
    slaves(1);
    script->frames = {frameOf({channelOf(1, 8)}, 5)};
    ASSERT_EQ(read().code, 0);
    expectTranslations(*this,
                       {
                           {"readSingleCycleDataFrame", raises<biss::exception::FrameRateFail>(), 17, ""},
                           {"readSingleCycleDataFrame", raises<biss::exception::RegisterCommunicationFailed>(), 13, ""},
                           {"readSingleCycleDataFrame", raises<biss::exception::RegisterAccessFailed>(), 13, ""},
                           {"readSingleCycleDataFrame", raises<biss::exception::CommunicationFailed>(), 13, ""},
                           {"startAsynchronous", raises<usb::exception::CommunicationFailed>(), 8, ""},
                           {"readSingleCycleDataFrame", raises<usb::exception::DeviceDisconnected>(), 15, ""},
                           {"readSingleCycleDataFrame", raises<biss::exception::Timeout>(), 15, ""},
                           {"readSingleCycleDataFrame", raises<usb::exception::DataLoss>(), 15, ""},
                           {"readSingleCycleDataFrame", raises<biss::exception::ConfigurationFail>(), 15, ""},
                       },
                       [this] { return read(1).code; }, *script);
    EXPECT_EQ(handleOf(handle).getScdFrameStore().at(0).extraWord, 5u);
}

}  // namespace
