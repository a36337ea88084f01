// Slave register access, commands and the caller's CRC over the recording master: the order of
// the master calls per setting, the error translation of each operation, the count and data
// words of the BISS_* functions, and the function table with a handle never opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "StandInConnection.h"
#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4.h"
#include "foundation/CommunicationInterfaceException.h"

namespace {

using namespace connection_test;
using Calls = std::vector<std::string>;

// Rounds to whole hertz and must give the same text as the recording master writes, because the
// call lists are compared as strings.
std::string rateText(double hertz) { return "setFrameRate " + std::to_string(std::llround(hertz)); }

// The register frame rate the double sees for parameter 16 on the KQ4 table.
std::string kq4RegisterRate(uint32_t index) {
    return rateText(biss::master::Kq4::frameRateValue.calcByParameter(static_cast<unsigned char>(index)));
}

// Gives direct access to operations that throw instead of returning a code, such as the
// identification reads. The reference is into the registered connection, so it must not be used
// after that connection is closed.
biss_2wq::BissHandle& mutableHandle(uint32_t handle) {
    return core().handles.getPointer(static_cast<int>(handle))->bissHandle;
}

class SlaveRegisters : public StandInConnection {
protected:
    // The base SetUp has to come first, since the selection and the parameter call need its open
    // handle. Tests that compare the call list without clearing it rely on this setup leaving no
    // recorded calls behind.
    void SetUp() override {
        StandInConnection::SetUp();
        select(5);
        ASSERT_EQ(BISS_SetComParam(handle, eBISS_FREQ_AGS_REG, registerRateIndex), 0);
    }

public:
    using StandInConnection::handle;

    // Sends the words from a buffer that is one longer than the count says. For {1, 2} the count
    // is 2 and the buffer holds 1, 2 and the canary. An empty vector therefore still passes a
    // valid pointer with count 0, which tests the count check and not the null check. A given
    // count receives what the call leaves in it.
    int write(uint32_t regProtocol, std::vector<uint32_t> data, uint32_t* count = nullptr, uint32_t address = 16) {
        uint32_t n = static_cast<uint32_t>(data.size());
        uint32_t& counted = count != nullptr ? *count : n;
        // Must be taken before the canary is appended, or the canary would count as data.
        counted = static_cast<uint32_t>(data.size());
        data.push_back(canary);
        return BISS_WriteSlaveRegister(handle, regProtocol, 1, address, &counted, data.data());
    }

    // Reads from slave 1, address 16, into the caller's buffer or a local one. The local buffer
    // holds 64 words, so a larger request needs its own data pointer.
    int read(uint32_t regProtocol, uint32_t wanted, uint32_t* count = nullptr, uint32_t* data = nullptr) {
        uint32_t n = wanted;
        std::array<uint32_t, 64> words{};
        uint32_t& counted = count != nullptr ? *count : n;
        counted = wanted;
        return BISS_ReadSlaveRegister(handle, regProtocol, 1, 16, &counted, data != nullptr ? data : words.data());
    }

    static constexpr uint32_t registerRateIndex = 10;
};

// Stands for the frame rate of parameter 16 in the expected calls.
const char* const registerRate = "RATE";

// ---- the order of the master calls ----

struct OrderCase {
    const char* name;
    // Set through BISS_SetComParam before the recording is cleared, so they shape the operation
    // without appearing in the expected calls.
    std::vector<std::pair<uint32_t, uint32_t>> comParams;
    // What the double answers about the SSI write timeout. Without support the
    // configSsiWriteTimeout call must be missing, even with the parameter set to 250.
    bool ssiWriteTimeoutSupported;
    std::function<int(SlaveRegisters&)> call;  // on slave 1, address 16, two bytes
    // The full list in order, with no extra call allowed. The RATE entry is replaced by the real
    // rate text just before comparing.
    Calls expected;
};

// The parameter is an index into orderCases().
class CallOrder : public SlaveRegisters, public ::testing::WithParamInterface<int> {};

// The digit in these names is the register protocol passed. Protocol 0 is already in force after
// the setup, so 1 is the one that causes a change.
int write0(SlaveRegisters& t) { return t.write(0, {1, 2}); }
int write1(SlaveRegisters& t) { return t.write(1, {1, 2}); }
int read0(SlaveRegisters& t) { return t.read(0, 2); }
int read1(SlaveRegisters& t) { return t.read(1, 2); }
int command(SlaveRegisters& t) { return BISS_SendCommand(t.handle, 5, 1); }
const char* const rate = registerRate;

// The table is built on the first call and then kept, so references to its rows stay valid for the
// whole run. The suite's range and the test names come from the same table.
const std::vector<OrderCase>& orderCases() {
    // A write sets the register protocol even when it is unchanged, a read only when it changes; a
    // change adds initPhysicalDataChannel just before the transfer. Reduced frames or hold CDM
    // wrap a write in enableHoldCdm and disableHoldCdm, while a read ignores both. The reduced
    // form of a write or command needs protocol 2 together with a nonzero reduced frames value: 7
    // works like 1, and protocol 1 with reduced frames still sends the plain command.
    static const std::vector<OrderCase> cases{
        {"WriteSameProtocol", {}, false, write0,
         {"setRegisterProtocol 0", rate, "writeSlaveRegisters 1 16 2"}},
        {"WriteOtherProtocolReinitialises", {}, false,
         write1,
         {"setRegisterProtocol 1", rate, "initPhysicalDataChannel", "writeSlaveRegisters 1 16 2"}},
        {"WriteReducedFramesWithTimeout", {{eBISS_REDUCED_FRAMES, 1}, {eBISS_SSI_WRITE_TIMEOUT, 250}}, true,
         write0,
         {"setRegisterProtocol 0", rate, "setFrameRate 1000", "enableHoldCdm", "configSsiWriteTimeout 250us",
          "writeSlaveRegisters 1 16 2", "getFrameRate", "setFrameRate 1000", "disableHoldCdm"}},
        {"WriteReducedFramesNoTimeout", {{eBISS_REDUCED_FRAMES, 1}, {eBISS_SSI_WRITE_TIMEOUT, 250}}, false,
         write0,
         {"setRegisterProtocol 0", rate, "setFrameRate 1000", "enableHoldCdm", "writeSlaveRegisters 1 16 2",
          "getFrameRate", "setFrameRate 1000", "disableHoldCdm"}},
        {"WriteHoldCdm", {{eBISS_HOLD_CDM, 1}}, false,
         write0,
         {"setRegisterProtocol 0", rate, "enableHoldCdm", "writeSlaveRegisters 1 16 2", "disableHoldCdm"}},
        {"WriteProtocol2Reduced", {{eBISS_PROTOCOL, 2}, {eBISS_REDUCED_FRAMES, 7}}, false,
         write1,
         {"setRegisterProtocol 1", rate, "setFrameRate 1000", "enableHoldCdm", "initPhysicalDataChannel",
          "writeSlaveRegistersReduced 1 16 2", "getFrameRate", "setFrameRate 1000", "disableHoldCdm"}},
        {"WriteProtocol2NotReduced", {{eBISS_PROTOCOL, 2}}, false,
         write0,
         {"setRegisterProtocol 0", rate, "writeSlaveRegisters 1 16 2"}},
        {"ReadSameProtocol", {{eBISS_REDUCED_FRAMES, 1}, {eBISS_HOLD_CDM, 1}}, true,
         read0,
         {rate, "readSlaveRegisters 1 16 2"}},
        {"ReadOtherProtocol", {}, false, read1,
         {"setRegisterProtocol 1", rate, "initPhysicalDataChannel", "readSlaveRegisters 1 16 2"}},
        {"Command", {{eBISS_PROTOCOL, 2}}, false, command,
         {"sendCommand 5 1"}},
        {"CommandReduced", {{eBISS_PROTOCOL, 2}, {eBISS_REDUCED_FRAMES, 1}}, false,
         command, {"sendCommandReduced 5 1"}},
        {"CommandReducedOtherProtocol", {{eBISS_PROTOCOL, 1}, {eBISS_REDUCED_FRAMES, 1}}, false,
         command, {"sendCommand 5 1"}},
    };
    return cases;
}

TEST_P(CallOrder, MasterCallsInOrder) {
    const OrderCase& c = orderCases().at(static_cast<size_t>(GetParam()));
    for (const auto& [id, value] : c.comParams) {
        ASSERT_EQ(BISS_SetComParam(handle, id, value), 0) << id;
    }
    script->ssiWriteTimeoutSupported = c.ssiWriteTimeoutSupported;
    // A count of 0 for two bytes makes the plain write fail with 14. The calls expected after the
    // write, such as disableHoldCdm, must still be made in that case.
    script->writeCount = [](const std::vector<unsigned char>&) { return 0u; };  // only the plain write reports
    // Drops whatever the setup recorded, so only the calls of the operation are compared.
    script->calls.clear();
    const int code = c.call(*this);
    Calls expected = c.expected;
    // Replaces whole entries equal to RATE; rows without one, such as the commands, pass through
    // unchanged.
    std::replace(expected.begin(), expected.end(), std::string(registerRate), kq4RegisterRate(registerRateIndex));
    EXPECT_EQ(script->calls, expected) << c.name;
    // Compares the whole text, so "writeSlaveRegistersReduced 1 16 2" does not count as a plain
    // write and its row expects 0.
    const bool plainWrite = std::find(c.expected.begin(), c.expected.end(), "writeSlaveRegisters 1 16 2") !=
                            c.expected.end();
    EXPECT_EQ(code, plainWrite ? 14 : 0) << c.name;
}

// The range excludes its end, so it covers exactly the rows of the table and grows with it.
INSTANTIATE_TEST_SUITE_P(Settings, CallOrder, ::testing::Range(0, static_cast<int>(orderCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             // Row names become part of the test names, so they must be unique and
                             // made of letters and digits.
                             return std::string(orderCases().at(static_cast<size_t>(info.param)).name);
                         });

TEST_F(SlaveRegisters, ReducedFrameWriteCountsTheBytesGiven) {
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_PROTOCOL, 2), 0);
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_REDUCED_FRAMES, 1), 0);
    uint32_t count = 0;
    // The reduced write has no count of its own to report, so the count given, 3, is the one that
    // stays.
    EXPECT_EQ(write(0, {1, 2, 3}, &count), 0);
    EXPECT_EQ(count, 3u);
}

TEST_F(SlaveRegisters, ProtocolChangedOnceReinitialisesOnce) {
    // This first read changes the protocol from 0 to 1 and pays for the reinitialisation. The
    // second finds 1 in force and records only the rate and the read.
    ASSERT_EQ(read(1, 1), 0);
    script->calls.clear();
    ASSERT_EQ(read(1, 1), 0);
    EXPECT_EQ(script->calls, (Calls{kq4RegisterRate(registerRateIndex), "readSlaveRegisters 1 16 1"}));
}

TEST_F(SlaveRegisters, IdentificationSetsOnlyTheProtocol) {
    // Answers with as many bytes as asked for, because a shorter reply would fail the
    // identification.
    script->readBytes = [](unsigned char, unsigned char count) { return std::vector<unsigned char>(count, 1); };
    (void)mutableHandle(handle).readSlaveBissProfileId(1, 3);
    // Unlike a register read that changes the protocol, this sets no frame rate and does not
    // reinitialise the channel. Address 66 is 0x42, where the two profile bytes start.
    EXPECT_EQ(script->calls, (Calls{"setRegisterProtocol 1", "readSlaveRegisters 3 66 2"}));
}

TEST_F(SlaveRegisters, Kq3UsesItsOwnFrameRateTable) {
    select(4);
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_FREQ_AGS_REG, 20), 0);
    EXPECT_EQ(read(0, 1), 0);
    // Protocol 0 is in force, so the read records no protocol call and the rate comes first. Type
    // 4 must look parameter 20 up in the Kq3 table, not in the Kq4 one.
    EXPECT_EQ(script->calls.at(0), rateText(biss::master::Kq3::frameRateValue.calcByParameter(20)));
}

// ---- error translation ----

struct TranslationCase {
    const char* name;
    // Throws the error as the master would; it is called from inside the recorded master call.
    std::function<void()> raise;
    // code and details per operation: write, read, identification, command
    std::array<std::pair<int, std::string>, 4> expected;
};

constexpr int untranslated = -1;  // the caught error goes on as it is

// The same error may become a different code in each operation: FrameRateFail gives 17 for a write
// but 15 for a register read. Empty details mean that the message of the caught error is not
// passed on. Only the command turns std::invalid_argument into a code of its own, 5.
const std::vector<TranslationCase>& translationCases() {
    static const std::vector<TranslationCase> cases{
        {"InvalidArgument", [] { throw std::invalid_argument("bad"); },
         {{{untranslated, ""}, {untranslated, ""}, {untranslated, ""}, {5, ""}}}},
        {"RegisterAccessFailed", [] { throw biss::exception::RegisterAccessFailed("access"); },
         {{{14, "access"}, {14, "access"}, {15, ""}, {15, "access"}}}},
        {"FrameRateFail", [] { throw biss::exception::FrameRateFail("rate"); },
         {{{17, ""}, {15, ""}, {17, ""}, {17, ""}}}},
        {"RegisterCommunicationFailed", [] { throw biss::exception::RegisterCommunicationFailed("comm"); },
         {{{24, "comm"}, {24, "comm"}, {15, ""}, {15, "comm"}}}},
        {"CommunicationFailed", [] { throw biss::exception::CommunicationFailed("other"); },
         {{{15, ""}, {15, ""}, {15, ""}, {15, "other"}}}},
        {"UsbCommunicationFailed", [] { throw usb::exception::CommunicationFailed("usb"); },
         {{{8, ""}, {8, ""}, {8, ""}, {8, ""}}}},
        {"InterfaceException", [] { throw communication_interface::Exception("iface"); },
         {{{15, ""}, {15, ""}, {15, ""}, {15, ""}}}},
    };
    return cases;
}

class Translation : public SlaveRegisters, public ::testing::WithParamInterface<int> {};

TEST_P(Translation, EachOperationItsOwnColumn) {
    const TranslationCase& c = translationCases().at(static_cast<size_t>(GetParam()));
    const auto failOn = [this, &c](const std::string& operation) {
        // Operation and thrower are captured by value, because the fault is called after failOn
        // has returned.
        script->fault = [operation, raise = c.raise](const std::string& call) {
            // True when the call text starts with the operation, so the arguments that follow it
            // do not matter.
            if (call.rfind(operation, 0) == 0) {
                raise();
            }
        };
    };
    const auto expectStatus = [](int code, const std::pair<int, std::string>& want, const char* operation) {
        if (want.first == untranslated) {
            // An error that no operation translates still ends as a code at the BISS_* boundary:
            // 15, with the original message after a fixed prefix. The text "bad" belongs to the
            // InvalidArgument row, the only one with untranslated entries.
            EXPECT_EQ(code, 15) << operation;
            EXPECT_EQ(status().details, "Unhandled runtime error: bad") << operation;
        } else {
            EXPECT_EQ(code, want.first) << operation;
            EXPECT_EQ(status().details, want.second) << operation;
        }
    };

    failOn("writeSlaveRegisters");
    expectStatus(write(0, {1}), c.expected[0], "write");
    // Each failOn replaces the previous fault, so only the operation under test fails.
    failOn("readSlaveRegisters");
    expectStatus(read(0, 1), c.expected[1], "read");
    failOn("sendCommand");
    expectStatus(BISS_SendCommand(handle, 1, 0), c.expected[3], "command");

    failOn("readSlaveRegisters");
    // Identification is called on the handle itself, so its error arrives as an exception and both
    // code and details are read from that.
    try {
        (void)mutableHandle(handle).readSlaveDeviceId(0, 0);
        ADD_FAILURE() << "identification read did not fail";
    } catch (const qarn::VxException& error) {
        EXPECT_EQ(error.code, c.expected[2].first);
        EXPECT_EQ(error.details, c.expected[2].second);
    } catch (const std::invalid_argument&) {
        // Reached when the original error came through unchanged, which is right only for a row
        // that says so.
        EXPECT_EQ(c.expected[2].first, untranslated);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Translation, ::testing::Range(0, static_cast<int>(translationCases().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(translationCases().at(static_cast<size_t>(info.param)).name);
                         });

TEST_F(SlaveRegisters, TranslationCoversTheSettingCallsToo) {
    // The rate is set before the transfer, yet its failure gets the same codes as in the table: 17
    // for the write and 15 for the read.
    script->fault = throwOn("setFrameRate", biss::exception::FrameRateFail("rate"));
    EXPECT_EQ(write(0, {1}), 17);
    EXPECT_EQ(read(0, 1), 15);
    script->fault = throwOn("enableHoldCdm", usb::exception::CommunicationFailed("usb"));
    // Without hold CDM a write would not reach enableHoldCdm, and the fault would not fire.
    ASSERT_EQ(BISS_SetComParam(handle, eBISS_HOLD_CDM, 1), 0);
    EXPECT_EQ(write(0, {1}), 8);
}

// ---- count and data words ----

TEST_F(SlaveRegisters, ShortWriteLeavesTheCountWrittenAndFails) {
    // The master reports 2 of 3 bytes. The call fails with 14 but still hands back 2, so the
    // caller can tell how far it got.
    script->writeCount = [](const std::vector<unsigned char>&) { return 2u; };
    uint32_t count = 0;
    EXPECT_EQ(write(0, {1, 2, 3}, &count), 14);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(status().details, "");
}

TEST_F(SlaveRegisters, WriteTakesTheLowByteOfEachWord) {
    std::vector<unsigned char> seen;
    script->writeCount = [&seen](const std::vector<unsigned char>& bytes) {
        seen = bytes;
        return static_cast<unsigned int>(bytes.size());
    };
    // Higher bits are dropped, not refused: 0x1FF is sent as 0xFF and 0x12345678 as 0x78. Two
    // bytes seen also means that the canary after them was not sent.
    EXPECT_EQ(write(0, {0x1FF, 0x12345678}), 0);
    EXPECT_EQ(seen, (std::vector<unsigned char>{0xFF, 0x78}));
}

TEST_F(SlaveRegisters, ReadFillsCountAndAtMostTheWordsAskedFor) {
    struct Case {
        std::vector<unsigned char> answer;
        uint32_t wanted;
        int code;
        // The number of bytes the master answered, which may be more than was asked for.
        uint32_t count;
        std::array<uint32_t, 6> data;
    };
    // With six bytes answered for four asked, the code is 14 and the count 6, but only four words
    // are filled. The words that hold data are thus the smaller of count and request. A short
    // answer also gives 14 and keeps its bytes, while an empty one gives 24 with count 0.
    const std::vector<Case> cases{
        {{9, 8, 7, 6}, 4, 0, 4, {9, 8, 7, 6, canary, canary}},
        // A master answering more never writes past the words asked for.
        {{1, 2, 3, 4, 5, 6}, 4, 14, 6, {1, 2, 3, 4, canary, canary}},
        {{1}, 3, 14, 1, {1, canary, canary, canary, canary, canary}},
        {{}, 3, 24, 0, {canary, canary, canary, canary, canary, canary}},
    };
    for (const Case& c : cases) {
        script->readBytes = [&c](unsigned char, unsigned char) { return c.answer; };
        std::array<uint32_t, 6> data;
        // Every word starts as the canary, so an untouched word can be told from a byte that was
        // read.
        data.fill(canary);
        uint32_t count = 0;
        EXPECT_EQ(read(0, c.wanted, &count, data.data()), c.code) << c.answer.size();
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(data, c.data);
        EXPECT_EQ(status().details, "");
    }
}

TEST_F(SlaveRegisters, RefusedArgumentsSendNothing) {
    std::array<uint32_t, 4> data;
    data.fill(canary);
    uint32_t count = 0;
    // A count of zero is refused with 16, for reads as for writes.
    EXPECT_EQ(read(0, 0, &count, data.data()), 16);
    EXPECT_EQ(data, (std::array<uint32_t, 4>{canary, canary, canary, canary}));
    EXPECT_EQ(write(0, {}), 16);
    // Address 128 is the first one past the 7-bit range and gives 6, while a bad protocol or slave
    // number gives 5.
    EXPECT_EQ(write(0, {1}, nullptr, 128), 6);
    EXPECT_EQ(write(2, {1}), 5);
    count = 1;
    EXPECT_EQ(BISS_WriteSlaveRegister(handle, 0, 8, 0, &count, data.data()), 5);
    EXPECT_EQ(BISS_ReadSlaveRegister(handle, 0, 0, 128, &count, data.data()), 6);
    EXPECT_EQ(BISS_SendCommand(handle, 1, 4), 7);
    // 256 is refused and not cut to its low byte 0, unlike the data words of a register write.
    EXPECT_EQ(BISS_SendCommand(handle, 256, 0), 7);
    // Checked once at the end: a single master call from any of the refusals above would show up
    // here.
    EXPECT_TRUE(script->calls.empty());
}

TEST_F(SlaveRegisters, NullCountOrDataGiveFive) {
    // A count of 1 keeps the zero-count refusal, 16, out of the way, so that 5 can only come from
    // the null pointer.
    uint32_t count = 1;
    uint32_t word = canary;
    EXPECT_EQ(BISS_WriteSlaveRegister(handle, 0, 0, 0, nullptr, &word), 5);
    EXPECT_EQ(BISS_WriteSlaveRegister(handle, 0, 0, 0, &count, nullptr), 5);
    EXPECT_EQ(BISS_ReadSlaveRegister(handle, 0, 0, 0, nullptr, &word), 5);
    EXPECT_EQ(BISS_ReadSlaveRegister(handle, 0, 0, 0, &count, nullptr), 5);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(word, canary);
    EXPECT_TRUE(script->calls.empty());
}

// No interface is selected in this fixture, so a call that passes its count check ends with 4. The
// empty write must give 16 instead, which fixes the order of the two checks.
TEST_F(StandInConnection, EmptyWriteIsRefusedBeforeTheInterface) {
    uint32_t count = 0;
    uint32_t word = 1;
    EXPECT_EQ(BISS_WriteSlaveRegister(handle, 0, 0, 0, &count, &word), 16);
    // With a valid count the same write gets past the first check and meets the missing interface.
    count = 1;
    EXPECT_EQ(BISS_WriteSlaveRegister(handle, 0, 0, 0, &count, &word), 4);
    EXPECT_EQ(BISS_ReadSlaveRegister(handle, 0, 0, 0, &count, &word), 4);
    EXPECT_EQ(BISS_SendCommand(handle, 0, 0), 4);
}

// ---- identification ----

TEST_F(SlaveRegisters, IdentifiersAreBigEndian) {
    script->readBytes = [](unsigned char address, unsigned char count) {
        std::vector<unsigned char> bytes;
        for (unsigned char i = 0; i < count; ++i) {
            const unsigned a = address + i;
            // Each register answers with its own address, apart from 0x42 and 0x43, which give
            // 0x12 and 0x34, and 0x78 to 0x7D, which give 1 to 6.
            bytes.push_back(a == 0x42 ? 0x12 : a == 0x43 ? 0x34 : a >= 0x78 && a <= 0x7D ? a - 0x77 : a);
        }
        return bytes;
    };
    biss_2wq::BissHandle& h = mutableHandle(handle);
    // The first byte read is the most significant: 0x12 then 0x34 give 0x1234, where the other
    // order would give 0x3412.
    EXPECT_EQ(h.readSlaveBissProfileId(0, 0), 0x1234);
    // Six bytes need 48 bits, so a 32-bit result would lose the leading 0x0102.
    EXPECT_EQ(h.readSlaveDeviceId(0, 0), 0x010203040506u);
    // These two registers answer with their own addresses, 0x7E and 0x7F.
    EXPECT_EQ(h.readSlaveManufacturerId(0, 0), 0x7E7F);
}

TEST_F(SlaveRegisters, AShortIdentifierReplyIsACommunicationFailure) {
    script->readBytes = [](unsigned char, unsigned char) { return std::vector<unsigned char>{0x12}; };
    biss_2wq::BissHandle& h = mutableHandle(handle);
    // One byte is too short for the two-byte profile as well as for the six-byte device number.
    EXPECT_THROW((void)h.readSlaveBissProfileId(0, 0), qarn::CommFailed);
    // Slave 7 is accepted and fails only on the reply, while slave 8 and protocol 2 are refused as
    // parameters.
    EXPECT_THROW((void)h.readSlaveDeviceId(1, 7), qarn::CommFailed);
    EXPECT_THROW((void)h.readSlaveDeviceId(0, 8), qarn::InvalidParameter);
    EXPECT_THROW((void)h.readSlaveManufacturerId(2, 0), qarn::InvalidParameter);
}

// ---- CRC over caller words ----

// Bit by bit, the most significant bit of the first byte first; the low 16 bits; no data, 0.
uint32_t referenceCrc(uint32_t polynomial, uint32_t start, const std::vector<uint32_t>& words) {
    if (words.empty()) {
        // The start value plays no part when there is no data.
        return 0;
    }
    unsigned width = 0;
    // Finds the highest set bit, which is the CRC width: 0x43 gives 6. The 64-bit type is needed
    // because the shift reaches 32 for a polynomial with bit 31 set. The polynomial must be at
    // least 2, or the width stays 0 and the shift by width - 1 below is invalid.
    while ((uint64_t{polynomial} >> (width + 1)) != 0) {
        ++width;
    }
    const uint64_t mask = (uint64_t{1} << width) - 1;
    // Start bits above the width are lost: for 0x43 the mask is 0x3F, so a start of 0x40 acts like
    // 0.
    uint64_t reg = (start & 0xFFFFu) & mask;
    for (const uint32_t word : words) {
        // Only bits 7 to 0 of a word are used, so 0x1A5 counts as 0xA5.
        for (int bit = 7; bit >= 0; --bit) {
            const uint64_t feedback = ((reg >> (width - 1)) ^ (word >> bit)) & 1u;
            reg = (reg << 1) & mask;
            if (feedback != 0) {
                // The top bit of the polynomial has already left the register with the shift, so
                // only the bits below it are applied.
                reg ^= polynomial & mask;
            }
        }
    }
    // Matters only for widths above 16, where the register is kept at full width until the end.
    return static_cast<uint32_t>(reg & 0xFFFFu);
}

class Crc : public StandInConnection {
protected:
    // Appends a word that the length passed leaves out, so reading one word too many feeds the
    // canary into the CRC. It also gives an empty input a valid pointer. A failing code is
    // reported with EXPECT because ASSERT cannot be used in a function that returns a value.
    uint32_t crc(uint32_t polynomial, std::vector<uint32_t> words, uint32_t start = 0) {
        uint32_t result = canary;
        words.push_back(canary);  // never part of the data
        EXPECT_EQ(BISS_CalculateCRC_Ex(handle, polynomial, start, words.data(),
                                       static_cast<uint32_t>(words.size() - 1), &result),
                  0);
        return result;
    }
};

TEST_F(Crc, LiteralValues) {
    uint32_t result = canary;
    const uint32_t a5 = 0xA5;
    EXPECT_EQ(BISS_CalculateCRC(handle, 0x43, &a5, 1, &result), 0);
    // Bit by bit from zero, 0xA5 takes the register through 0x03, 0x06, 0x0F, 0x1E, 0x3C, 0x38 and
    // 0x33 to 0x26.
    EXPECT_EQ(result, 0x26u);
    // The same two bytes in the other order give 0x34, so the words must be taken first to last.
    EXPECT_EQ(crc(0x43, {0x12, 0x34}), 0x38u);
    EXPECT_EQ(crc(0x43, {0x34, 0x12}), 0x34u);
    EXPECT_EQ(crc(0x43, {0x1A5}), 0x26u);
    EXPECT_EQ(crc(0x43, {0x12, 0x34}, 0x40), crc(0x43, {0x12, 0x34}, 0));
    EXPECT_EQ(crc(0x43, {}), 0u);
}

TEST_F(Crc, WidthFollowsThePolynomial) {
    uint32_t widest16 = 0;
    uint32_t widest6 = 0;
    std::mt19937 engine(7);
    const auto random = [&engine] { return static_cast<uint32_t>(engine()); };
    for (int i = 0; i < 200; ++i) {
        const std::vector<uint32_t> words{random() & 0xFF, random() & 0xFF, random() & 0xFF};
        // Collects the bits seen in any result. Over 200 inputs every bit of the width has to
        // appear and none above it: sixteen for 0x190D9, six for 0x43.
        widest16 |= crc(0x190D9, words);
        widest6 |= crc(0x43, words);
    }
    EXPECT_EQ(widest16, 0xFFFFu);
    EXPECT_EQ(widest6, 0x3Fu);
}

TEST_F(Crc, RandomInputsAgainstABitSerialReference) {
    // A fixed seed gives the same inputs on every run, so a failing case can be repeated.
    std::mt19937 engine(11);
    const auto random = [&engine] { return static_cast<uint32_t>(engine()); };
    for (int i = 0; i < 500; ++i) {
        // The remainder is at most 0x1FFFE, and setting bit 1 keeps the value at 2 or more, so a
        // width of 0 cannot occur.
        const uint32_t polynomial = (random() % 0x1FFFFu) | 2u;  // widths 1 to 16
        const uint32_t start = random();
        // From 0 to 39 words, so the empty input is among the possible cases. The words keep all
        // 32 bits, which tests that the upper ones are ignored.
        std::vector<uint32_t> words(random() % 40);
        for (uint32_t& w : words) {
            w = random();
        }
        ASSERT_EQ(crc(polynomial, words, start), referenceCrc(polynomial, start, words))
            << std::hex << polynomial << " " << start << " " << words.size();
    }
}

TEST_F(Crc, WiderPolynomialsAreCutToTheirLowSixteenBits) {
    std::mt19937 engine(13);
    const auto random = [&engine] { return static_cast<uint32_t>(engine()); };
    // The highest bits are 17, 24, 31 and 31. Such a CRC is computed at its full width and only
    // the result is cut, which is not the same as cutting the polynomial first.
    for (const uint32_t polynomial : {0x20001u, 0x1000003u, 0x80000007u, 0xFFFFFFFFu}) {
        const std::vector<uint32_t> words{random(), random(), random(), random(), random()};
        EXPECT_EQ(crc(polynomial, words, 0xBEEF), referenceCrc(polynomial, 0xBEEF, words)) << std::hex << polynomial;
    }
}

TEST_F(Crc, RefusedInputs) {
    const uint32_t word = 1;
    uint32_t result = canary;
    // Neither polynomial has a bit above bit 0, so the width is 0 and there is nothing to compute.
    for (const uint32_t polynomial : {0u, 1u}) {
        EXPECT_EQ(BISS_CalculateCRC(handle, polynomial, &word, 1, &result), 5);
        EXPECT_EQ(status().details, "CRC length <= 0");
    }
    EXPECT_EQ(BISS_CalculateCRC(handle, 0x43, &word, 1, nullptr), 5);
    EXPECT_EQ(BISS_CalculateCRC(handle, 0x43, nullptr, 1, &result), 5);
    // The next number is not open, which gives 1 as in the other calls that take a handle.
    EXPECT_EQ(BISS_CalculateCRC(handle + 1, 0x43, &word, 1, &result), 1);
    // One check covers all the refusals above, since none of them may write a result.
    EXPECT_EQ(result, canary);
}

// ---- the function table with a handle never opened ----

TEST_F(ConnectionTest, NeverOpenedHandleReturnsOneAndWritesNothing) {
    // The fixture opens no connection, so any number would do here; the arguments below are mostly
    // plausible ones, so that the handle is what gets refused.
    constexpr uint32_t h = 77;
    std::array<uint32_t, 70> words;
    words.fill(canary);
    // Copied after the fill, so both buffers start out full of canaries.
    std::array<uint32_t, 70> more = words;
    uint32_t a = canary;
    uint32_t b = canary;
    uint32_t c = canary;
    uint32_t d = canary;
    char text[BISS_INTERFACE_INFO_TEXT_SIZE];
    std::fill(std::begin(text), std::end(text), 'x');
    uint32_t count = 4;

    // The lambdas capture by reference, so whatever a call writes lands in the variables checked
    // after the loop.
    const std::vector<std::pair<const char*, std::function<int()>>> calls{
        {"BISS_Close", [&] { return BISS_Close(h); }},
        {"BISS_SetInterface", [&] { return BISS_SetInterface(h, 5, ""); }},
        {"BISS_GetInterface", [&] { return BISS_GetInterface(h, &a); }},
        {"BISS_GetInterfaceInfo", [&] { return BISS_GetInterfaceInfo(h, 0, text); }},
        {"BISS_WriteMasterParams", [&] { return BISS_WriteMasterParams(h); }},
        {"BISS_InitBissComm", [&] { return BISS_InitBissComm(h); }},
        {"BISS_WriteMasterRegister", [&] { return BISS_WriteMasterRegister(h, 1, 2); }},
        {"BISS_ReadMasterRegister", [&] { return BISS_ReadMasterRegister(h, 1, &a); }},
        {"BISS_SetKq3uPins", [&] { return BISS_SetKq3uPins(h, 1, 1); }},
        {"BISS_GetKq3uPins", [&] { return BISS_GetKq3uPins(h, &a, &b); }},
        {"BISS_SetComParam", [&] { return BISS_SetComParam(h, 2, 1); }},
        {"BISS_GetComParam", [&] { return BISS_GetComParam(h, 2, &a); }},
        {"BISS_SetFrameParam", [&] { return BISS_SetFrameParam(h, 0, 0, 8); }},
        {"BISS_GetFrameParam", [&] { return BISS_GetFrameParam(h, 0, 0, &a); }},
        {"BISS_ReadSCD", [&] { return BISS_ReadSCD(h, words.data(), more.data(), &c, 1, &d); }},
        {"BISS_WriteSlaveRegister", [&] { return BISS_WriteSlaveRegister(h, 0, 0, 0, &count, words.data()); }},
        {"BISS_ReadSlaveRegister", [&] { return BISS_ReadSlaveRegister(h, 0, 0, 0, &count, words.data()); }},
        {"BISS_SaveMasterConfig", [&] { return BISS_SaveMasterConfig(h, "never-written.txt"); }},
        {"BISS_SetEdsParam", [&] { return BISS_SetEdsParam(h, 1, 1); }},
        {"BISS_GetEdsParam", [&] { return BISS_GetEdsParam(h, 1, &a); }},
        {"BISS_SetEdsRegister", [&] { return BISS_SetEdsRegister(h, 1, 1); }},
        {"BISS_GetEdsRegister", [&] { return BISS_GetEdsRegister(h, 1, &a); }},
        {"BISS_ReadEdsParams", [&] { return BISS_ReadEdsParams(h, 0); }},
        {"BISS_WriteEdsParams", [&] { return BISS_WriteEdsParams(h, 0); }},
    };
    // Guards the table itself: a row dropped or added by accident stops the test before the loop.
    ASSERT_EQ(calls.size(), 24u);
    for (const auto& [name, call] : calls) {
        EXPECT_EQ(call(), 1) << name;
    }
    for (const uint32_t word : {a, b, c, d}) {
        EXPECT_EQ(word, canary);
    }
    // The register calls take the count as input and output, so it must still hold the 4 it was
    // given.
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(std::all_of(words.begin(), words.end(), [](uint32_t w) { return w == canary; }));
    EXPECT_TRUE(std::all_of(more.begin(), more.end(), [](uint32_t w) { return w == canary; }));
    EXPECT_TRUE(std::all_of(std::begin(text), std::end(text), [](char ch) { return ch == 'x'; }));
    // A call with an unknown number must not create a connection as a side effect.
    EXPECT_TRUE(core().handles.connections.empty());
}

}  // namespace
