// The control communication emulation end to end against the BiSS-C slave line model.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "BitScript.h"
#include "biss/ControlCommunicationEmulation.h"
#include "foundation/CommunicationInterfaceException.h"
#include "sim/biss/SlaveChain.h"
#include "sim/biss/SlaveChainLink.h"

namespace {

using namespace bitscript;
using biss::ControlCommunicationEmulation;
using biss_sim::SlaveChainLink;
using Call = SlaveChainLink::Call;
namespace exception = biss::exception;
using Bytes = std::vector<unsigned char>;

// Frames of a register access in which the slave starts each byte at once (the minimum).
constexpr uint64_t readFrames(uint64_t n) { return 14 + 19 + 14 * n + 1; }
constexpr uint64_t writeFrames(uint64_t n) { return 14 + 18 + 14 * n; }

std::vector<std::pair<Call, unsigned int>> calls(const SlaveChainLink& link) {
    std::vector<std::pair<Call, unsigned int>> out;
    for (const auto& c : link.callLog()) {
        out.emplace_back(c.call, c.frames);
    }
    return out;
}

class Emulation : public ::testing::Test {
protected:
    biss_sim::SlaveChain chain{8};
    SlaveChainLink link{chain};
    ControlCommunicationEmulation emulation{link};

    Bytes registers(unsigned slave, unsigned address, unsigned count) const {
        Bytes out;
        for (unsigned a = address; a < address + count; ++a) {
            out.push_back(chain.slave(slave).registerValue(static_cast<uint8_t>(a)));
        }
        return out;
    }
};

TEST_F(Emulation, ReadOfOneByteRunsTheMinimumFramesInBurstsAndSingleFrames) {
    chain.slave(0).setRegisterValue(0x42, 0xA5);
    EXPECT_EQ(emulation.readSlaveRegisters(0, 0x42, 1), Bytes{0xA5});
    EXPECT_EQ(link.frameCount(), 14u + 19 + 1 + 12 + 2);
    EXPECT_EQ(link.cdmsFrom(0), zeros(14) + bits("1  1 000 1000010 0111  1 0 1  0 000000000000  0 0"));
    const std::vector<std::pair<Call, unsigned int>> expected{
        {Call::burst, 14}, {Call::independentBurst, 19}, {Call::dependent, 1},
        {Call::independentBurst, 12}, {Call::dependent, 1}, {Call::independentBurst, 1}};
    EXPECT_EQ(calls(link), expected);
    EXPECT_EQ(emulation.getLastAcknowledge(), 0xFF);
}

TEST_F(Emulation, WriteOfOneByteEndsWithTheLastEcho) {
    EXPECT_EQ(emulation.writeSlaveRegisters(0, 0x42, {0xA5}), 1u);
    EXPECT_EQ(chain.slave(0).registerValue(0x42), 0xA5);
    EXPECT_EQ(link.frameCount(), writeFrames(1));
    EXPECT_EQ(link.cdmsFrom(14), bits("1  1 000 1000010 0111  0 1 1  1 0100101 0100 0"));
    const std::vector<std::pair<Call, unsigned int>> expected{
        {Call::burst, 14}, {Call::independentBurst, 19}, {Call::dependent, 1}, {Call::independentBurst, 12}};
    EXPECT_EQ(calls(link), expected);
}

TEST_F(Emulation, CommandToAllSlavesIsOneBurstWithoutAnswer) {
    EXPECT_EQ(emulation.sendCommand(0, 0), 0);
    EXPECT_EQ(link.frameCount(), 14u + 19);
    const std::vector<std::pair<Call, unsigned int>> expected{{Call::burst, 14}, {Call::independentBurst, 19}};
    EXPECT_EQ(calls(link), expected);
    for (unsigned s = 0; s < 8; ++s) {
        EXPECT_EQ(chain.slave(s).executedCommands(), std::vector<uint8_t>{0}) << s;
    }
    EXPECT_EQ(emulation.getLastAcknowledge(), 0xFF);
}

TEST_F(Emulation, CommandToASlaveMaskIsAnsweredByTheSelectedSlaves) {
    chain.slave(5).faults().noAcknowledge = true;  // selected, but stays quiet
    EXPECT_EQ(emulation.sendCommand(0xA5, 2), 0x85);
    const std::vector<std::pair<Call, unsigned int>> expected{{Call::burst, 14}, {Call::independentBurst, 26}};
    EXPECT_EQ(calls(link), expected);
    for (unsigned s = 0; s < 8; ++s) {
        const bool selected = ((0xA5 >> s) & 1) != 0;
        EXPECT_EQ(chain.slave(s).executedCommands(), selected ? std::vector<uint8_t>{2} : std::vector<uint8_t>{})
            << s;
    }
    EXPECT_EQ(emulation.getLastAcknowledge(), 0xDF);
}

TEST(EmulationRoundTrip, ReadAndWrite1To64RegistersOfEachOf8Slaves) {
    biss_sim::SlaveChain chain(8);
    SlaveChainLink link(chain, false);
    ControlCommunicationEmulation emulation(link);
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<unsigned char>(seed >> 16);
    };
    for (unsigned slave = 0; slave < 8; ++slave) {
        for (unsigned count = 1; count <= 64; ++count) {
            const auto address = static_cast<unsigned char>((count * 37 + slave * 11) % (129 - count));
            // Register 0x40 selects the bank: keep bank 0, so the window stays where it was.
            const auto keepBank = [&](Bytes& bytes) {
                if (address <= 0x40 && 0x40 < address + count) {
                    bytes[0x40 - address] = 0;
                }
            };
            Bytes before(count);
            for (auto& b : before) {
                b = next();
            }
            keepBank(before);
            for (unsigned i = 0; i < count; ++i) {
                chain.slave(slave).setRegisterValue(static_cast<uint8_t>(address + i), before[i]);
            }
            uint64_t frames = link.frameCount();
            ASSERT_EQ(emulation.readSlaveRegisters(slave, address, static_cast<unsigned char>(count)), before)
                << slave << "/" << count;
            ASSERT_EQ(link.frameCount() - frames, readFrames(count));

            Bytes after(count);
            for (auto& b : after) {
                b = next();
            }
            keepBank(after);
            std::vector<Bytes> others;
            for (unsigned s = 0; s < 8; ++s) {
                Bytes all;
                for (unsigned a = 0; a < 128; ++a) {
                    all.push_back(chain.slave(s).registerValue(static_cast<uint8_t>(a)));
                }
                others.push_back(all);
            }
            frames = link.frameCount();
            ASSERT_EQ(emulation.writeSlaveRegisters(slave, address, after), count) << slave << "/" << count;
            ASSERT_EQ(link.frameCount() - frames, writeFrames(count));
            for (unsigned i = 0; i < count; ++i) {
                others[slave][address + i] = after[i];
            }
            for (unsigned s = 0; s < 8; ++s) {
                for (unsigned a = 0; a < 128; ++a) {
                    ASSERT_EQ(chain.slave(s).registerValue(static_cast<uint8_t>(a)), others[s][a])
                        << "slave " << s << " register " << a << " after writing slave " << slave;
                }
            }
            ASSERT_EQ(emulation.readSlaveRegisters(slave, address, static_cast<unsigned char>(count)), after);
        }
    }
}

TEST_F(Emulation, BankSelectWrittenOverTheLineMovesTheWindow) {
    chain.slave(3).setBankRegister(5, 0x00, 0x55);
    EXPECT_EQ(emulation.writeSlaveRegisters(3, 0x40, {5}), 1u);
    EXPECT_EQ(emulation.readSlaveRegisters(3, 0x00, 1), Bytes{0x55});
}

TEST_F(Emulation, SlowSlaveIsWaitedForUpToTwentyFrames) {
    chain.slave(1).setRegisterValue(0x10, 0x77);
    chain.slave(1).faults().busyFrames = 19;
    EXPECT_EQ(emulation.readSlaveRegisters(1, 0x10, 2), (Bytes{0x77, 0x00}));
    EXPECT_EQ(link.frameCount(), readFrames(2) + 2 * 19);
    link.clearLogs();
    EXPECT_EQ(emulation.writeSlaveRegisters(1, 0x10, {1, 2}), 2u);
    EXPECT_EQ(registers(1, 0x10, 2), (Bytes{1, 2}));
}

// What each slave failure does to a read of 4 and a write of 4 bytes at 0x20 of slave 2.
struct FailureCase {
    const char* name;
    biss_sim::Faults faults;
    // Read: bytes returned, or the exception message when it raises RegisterAccessFailed.
    size_t readBytes;
    bool readRaises;
    const char* readMessage;
    // Write: bytes written, or the exception message when it raises RegisterAccessFailed.
    unsigned int writtenBytes;
    bool writeRaises;
    const char* writeMessage;
    uint16_t acknowledge;  // after the read
};

biss_sim::Faults faults(void (*set)(biss_sim::Faults&)) {
    biss_sim::Faults f;
    set(f);
    return f;
}

const char* const busyTimeout = "Wait for slave busy timeout. CDS S bit set not set to high";
const char* const crcEcho = "Register write fail: send CRC bit != received CRC bit";
const char* const dataEcho = "Register write fail: send DATA bit != received DATA bit";

const FailureCase failureCases[] = {
    // The header stops at the missing acknowledge: only the bits before it are recorded.
    {"no acknowledge", faults([](biss_sim::Faults& f) { f.noAcknowledge = true; }), 0, false, "", 0, true, "",
     0x03},
    {"slave silent", faults([](biss_sim::Faults& f) { f.silent = true; }), 0, false, "", 0, true, "", 0x03},
    {"access refused", faults([](biss_sim::Faults& f) { f.refuseRegisterAccess = true; }), 0, true, "", 0, true,
     "", 0},
    {"control CRC, first byte", faults([](biss_sim::Faults& f) { f.corruptRegisterCrc = true; }), 0, false, "", 0,
     true, crcEcho, 0xFF},
    {"control CRC, third byte",
     faults([](biss_sim::Faults& f) {
         f.corruptRegisterCrc = true;
         f.registerFaultsFromByte = 3;
     }),
     2, false, "", 2, false, "", 0xFF},
    {"data echo, first byte", faults([](biss_sim::Faults& f) { f.corruptDataEcho = true; }), 4, false, "", 0, true,
     dataEcho, 0xFF},
    {"data echo, second byte",
     faults([](biss_sim::Faults& f) {
         f.corruptDataEcho = true;
         f.registerFaultsFromByte = 2;
     }),
     4, false, "", 1, false, "", 0xFF},
    {"stop bit wrong after the second byte",
     faults([](biss_sim::Faults& f) {
         f.wrongStopBit = true;
         f.registerFaultsFromByte = 2;
     }),
     2, false, "", 2, false, "", 0xFF},
    {"time-out", faults([](biss_sim::Faults& f) { f.busyFrames = 20; }), 0, true, busyTimeout, 0, true, busyTimeout,
     0},
    {"drop out after two bytes", faults([](biss_sim::Faults& f) { f.dropOutAfterBytes = 2; }), 2, false, "", 2,
     false, "", 0xFF},
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class EmulationFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EmulationFailure, RaisesOrShortensAndLeavesTheRegistersConsistent) {
    const FailureCase& c = GetParam();
    biss_sim::SlaveChain chain(8);
    SlaveChainLink link(chain);
    ControlCommunicationEmulation emulation(link);
    const Bytes stored{0x11, 0x22, 0x33, 0x44};
    const Bytes written{0xA1, 0xB2, 0xC3, 0xD4};
    for (unsigned i = 0; i < 4; ++i) {
        chain.slave(2).setRegisterValue(static_cast<uint8_t>(0x20 + i), stored[i]);
    }

    chain.slave(2).faults() = c.faults;
    if (c.readRaises) {
        try {
            emulation.readSlaveRegisters(2, 0x20, 4);
            ADD_FAILURE() << c.name << ": read did not raise";
        } catch (const exception::RegisterAccessFailed& e) {
            EXPECT_STREQ(e.what(), c.readMessage) << c.name;
        }
    } else {
        const Bytes read = emulation.readSlaveRegisters(2, 0x20, 4);
        EXPECT_EQ(read, Bytes(stored.begin(), stored.begin() + static_cast<long>(c.readBytes))) << c.name;
        EXPECT_EQ(emulation.getLastAcknowledge(), c.acknowledge) << c.name;
    }

    chain.slave(2).faults() = c.faults;
    unsigned int count = 0;
    if (c.writeRaises) {
        try {
            emulation.writeSlaveRegisters(2, 0x20, written);
            ADD_FAILURE() << c.name << ": write did not raise";
        } catch (const exception::RegisterAccessFailed& e) {
            EXPECT_STREQ(e.what(), c.writeMessage) << c.name;
        }
    } else {
        count = emulation.writeSlaveRegisters(2, 0x20, written);
        EXPECT_EQ(count, c.writtenBytes) << c.name;
    }
    // Bytes reported as written are in the slave, the others untouched.
    chain.slave(2).faults() = {};
    for (unsigned i = 0; i < 4; ++i) {
        EXPECT_EQ(chain.slave(2).registerValue(static_cast<uint8_t>(0x20 + i)), i < count ? written[i] : stored[i])
            << c.name << " register " << i;
    }
    EXPECT_EQ(chain.slave(2).registerBytesWritten(), count) << c.name;

    // The line recovers: the next access to the healed slave works.
    EXPECT_EQ(emulation.writeSlaveRegisters(2, 0x30, {0x99}), 1u) << c.name;
    EXPECT_EQ(emulation.readSlaveRegisters(2, 0x30, 1), Bytes{0x99}) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Faults, EmulationFailure, ::testing::ValuesIn(failureCases),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

TEST_F(Emulation, AcknowledgeIsKeptWhenAFailureIsAbsorbedButNotWhenRaised) {
    emulation.sendCommand(0, 1);
    ASSERT_EQ(emulation.getLastAcknowledge(), 0xFF);
    chain.slave(6).faults().noAcknowledge = true;
    EXPECT_EQ(emulation.readSlaveRegisters(6, 0, 1), Bytes{});
    EXPECT_EQ(emulation.getLastAcknowledge(), 0x3F);
    chain.slave(6).faults() = {};
    emulation.sendCommand(0, 1);
    chain.slave(6).faults().refuseRegisterAccess = true;
    EXPECT_THROW(emulation.readSlaveRegisters(6, 0, 1), exception::RegisterAccessFailed);
    EXPECT_EQ(emulation.getLastAcknowledge(), 0xFF);
}

TEST_F(Emulation, BadArgumentsAreRefusedBeforeAnyFrame) {
    const auto message = [](auto f) -> std::string {
        try {
            f();
        } catch (const std::invalid_argument& e) {
            return std::string("invalid_argument: ") + e.what();
        } catch (const exception::NotSupported& e) {
            return std::string("NotSupported: ") + e.what();
        }
        return "nothing";
    };
    const Bytes two{1, 2};
    EXPECT_EQ(message([&] { emulation.readSlaveRegisters(8, 0, 1); }), "invalid_argument: Invalid BiSS slave ID (is 8)");
    EXPECT_EQ(message([&] { emulation.writeSlaveRegisters(255, 0, two); }),
              "invalid_argument: Invalid BiSS slave ID (is 255)");
    EXPECT_EQ(message([&] { emulation.readSlaveRegisters(0, 128, 1); }),
              "invalid_argument: Invalid BiSS register address (is 128)");
    EXPECT_EQ(message([&] { emulation.readSlaveRegisters(0, 0, 0); }), "NotSupported: Invalid number of registers (is 0)");
    EXPECT_EQ(message([&] { emulation.readSlaveRegisters(0, 100, 29); }),
              "NotSupported: BiSS register range past 127 (address 100, count 29)");
    EXPECT_EQ(message([&] { emulation.writeSlaveRegisters(0, 127, two); }),
              "NotSupported: BiSS register range past 127 (address 127, count 2)");
    EXPECT_EQ(message([&] { emulation.writeSlaveRegisters(0, 0, Bytes(129, 0)); }),
              "NotSupported: BiSS register range past 127 (address 0, count 129)");
    EXPECT_EQ(message([&] { emulation.writeSlaveRegistersViaReducedBissFrames(9, 0, two); }),
              "invalid_argument: Invalid BiSS slave ID (is 9)");
    EXPECT_EQ(message([&] { emulation.sendCommand(0, 4); }), "invalid_argument: Invalid BiSS command (is 4)");
    EXPECT_EQ(message([&] { emulation.sendCommandViaReducedBissFrames(0, 4); }),
              "invalid_argument: Invalid BiSS command (is 4)");
    EXPECT_EQ(link.frameCount(), 0u);

    EXPECT_EQ(emulation.writeSlaveRegisters(0, 0, {}), 0u);
    emulation.writeSlaveRegistersViaReducedBissFrames(0, 0, {});
    EXPECT_EQ(link.frameCount(), 0u);

    EXPECT_EQ(emulation.readSlaveRegisters(0, 100, 28).size(), 28u);
    EXPECT_EQ(emulation.readSlaveRegisters(0, 0, 128).size(), 128u);
}

TEST(EmulationIgnoringCds, WriteRunsInBurstsOfAtMost64Frames) {
    biss_sim::SlaveChain chain(2);
    SlaveChainLink link(chain);
    ControlCommunicationEmulation emulation(link, true);
    Bytes data(60);  // above the bank-select register, so the window does not move
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<unsigned char>(i * 7 + 3);
    }
    EXPECT_EQ(emulation.writeSlaveRegisters(1, 0x41, data), 60u);
    EXPECT_EQ(emulation.getLastAcknowledge(), 0u);
    EXPECT_EQ(link.frameCount(), writeFrames(60));
    for (const auto& call : link.callLog()) {
        EXPECT_NE(call.call, Call::dependent);
        EXPECT_LE(call.frames, 64u);
    }
    ASSERT_GE(link.callLog().size(), 3u);
    EXPECT_EQ(link.callLog()[1].call, Call::independentBurst);
    EXPECT_EQ(link.callLog()[1].frames, 64u);
    for (size_t i = 0; i < data.size(); ++i) {
        ASSERT_EQ(chain.slave(1).registerValue(static_cast<uint8_t>(0x41 + i)), data[i]) << i;
    }
}

TEST(EmulationReducedFrames, WriteGoesOutFrameByFrameAndTheCommandIsNotImplemented) {
    biss_sim::SlaveChain chain(1);
    SlaveChainLink link(chain);
    ControlCommunicationEmulation emulation(link);
    emulation.writeSlaveRegistersViaReducedBissFrames(0, 0x05, {0x12, 0x34});
    EXPECT_EQ(emulation.getLastAcknowledge(), 0u);
    EXPECT_EQ(chain.slave(0).registerValue(0x05), 0x12);
    EXPECT_EQ(chain.slave(0).registerValue(0x06), 0x34);

    link.clearLogs();
    try {
        emulation.sendCommandViaReducedBissFrames(0, 1);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "not implemented");
    }
    ASSERT_EQ(link.callLog().size(), 15u);
    for (const auto& call : link.callLog()) {
        EXPECT_EQ(call.call, Call::reduced);
    }
    EXPECT_EQ(link.cdmsFrom(0), zeros(14) + bits("1"));
}

// A driver whose burst comes back short.
class ShortBurstLink : public biss::PackageBasedMultiCycleDataI {
public:
    explicit ShortBurstLink(SlaveChainLink& inner) : inner(&inner) {}
    void sendCDSDependentedCDM(bool a, bool b) override { inner->sendCDSDependentedCDM(a, b); }
    bool getLastCDS() override { return inner->getLastCDS(); }
    void sendReducedFrameCDM(bool cdm) override { inner->sendReducedFrameCDM(cdm); }
    void sendCDMBurst(std::tuple<bool, bool>* pairs, unsigned int n) override { inner->sendCDMBurst(pairs, n); }
    unsigned int sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds, unsigned int n) override {
        return inner->sendCdsIndependentCDMBurst(cdm, cds, n) - 1;
    }

private:
    SlaveChainLink* inner;
};

TEST_F(Emulation, ShortBurstFromTheDriverEndsTheCommunication) {
    ShortBurstLink shortLink(link);
    ControlCommunicationEmulation shortEmulation(shortLink);
    EXPECT_THROW(shortEmulation.sendCommand(0, 0), exception::CommunicationFailed);
    EXPECT_THROW(shortEmulation.readSlaveRegisters(0, 0, 1), exception::CommunicationFailed);
}

// A driver whose single frames time out, and one whose idle burst fails on the transport.
class TimingOutLink : public ShortBurstLink {
public:
    using ShortBurstLink::ShortBurstLink;
    void sendCDSDependentedCDM(bool, bool) override { throw exception::Timeout("frame"); }
    unsigned int sendCdsIndependentCDMBurst(const unsigned char* cdm, unsigned char* cds, unsigned int n) override {
        return ShortBurstLink::sendCdsIndependentCDMBurst(cdm, cds, n) + 1;  // undo the short count
    }
};

class TransportFailingLink : public ShortBurstLink {
public:
    using ShortBurstLink::ShortBurstLink;
    void sendCDMBurst(std::tuple<bool, bool>*, unsigned int) override {
        throw usb::exception::CommunicationFailed("transfer");
    }
};

TEST_F(Emulation, DriverFailuresPassThroughUnchanged) {
    TimingOutLink timingOut(link);
    ControlCommunicationEmulation slow(timingOut);
    EXPECT_THROW(slow.readSlaveRegisters(0, 0, 1), exception::Timeout);
    EXPECT_THROW(slow.writeSlaveRegisters(0, 0, {1}), exception::Timeout);
    EXPECT_EQ(chain.slave(0).registerValue(0), 0);

    TransportFailingLink failing(link);
    ControlCommunicationEmulation broken(failing);
    EXPECT_THROW(broken.sendCommand(0, 0), usb::exception::CommunicationFailed);
    EXPECT_THROW(broken.readSlaveRegisters(0, 0, 1), usb::exception::CommunicationFailed);
}

TEST_F(Emulation, LinkRefusesTheCdmPairThatNeverOccurs) {
    std::tuple<bool, bool> pair{false, true};
    try {
        link.sendCDMBurst(&pair, 1);
        ADD_FAILURE();
    } catch (const exception::CommunicationFailed& e) {
        EXPECT_STREQ(e.what(), "Control communication: CDS dependent CDM mode not supported");
    }
}

}  // namespace
