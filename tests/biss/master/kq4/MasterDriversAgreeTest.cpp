// One table of scenarios run through biss::Master on both master drivers: the KQ3 on
// the emulated KQ3U (FTDI emulator, KQ3 chip model) and the KQ4 on the emulated KQ4U
// (USB emulator, KQ4 chip model), each with the same BiSS-C slaves on its line. A slave
// that stays silent is left out: each chip ends such a frame its own way.

#include "biss/master/kq4/Kq4.h"
#include "biss/master/kq4/Kq4uUsbController.h"
#include "foundation/CommunicationInterfaceException.h"
#include "sim/ftdi/FtdiEmulatorControl.h"
#include "sim/kq4u/Kq4Registers.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/usb/UsbTestbed.h"
#include "tests/biss/master/Kq3EmulatedRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace kq4u = biss::master::controller::kq4u_usb_controller;
using Bytes = std::vector<unsigned char>;
using Slaves = std::function<void(biss_sim::SlaveChain&)>;

// Slave 0 gets 0x10123, slave 1 0x20123 and slave 2 0x30123. As the values differ, data assigned
// to the wrong channel shows up.
std::uint32_t positionOf(unsigned slave) { return 0x10000u * (slave + 1) + 0x123u; }

// The scenarios see a driver and its adapter through this interface alone, so the same code runs
// on both chips. Whatever has to be done differently, such as injecting faults or reading logs, is
// hidden behind it.
class Rig {
public:
    virtual ~Rig() = default;
    virtual biss::Master& master() = 0;
    virtual void withSlaves(Slaves const& change) = 0;
    // The adapter leaves the bus once a burst is under way.
    virtual void unplugMidBurst() = 0;
    // The CDM of every single frame from now on: '0', '1', or 'd' where the chip
    // chose it from the frame's own CDS.
    virtual void startCdmLog() = 0;
    // One character per single frame, in the order sent, so an index into the string is the number
    // of a frame since the log was started.
    virtual std::string singleFrameCdms() = 0;
    // The driver's own completion of the front queued control communication.
    virtual void completeFrontFlow() = 0;
    // How much the driver has sent to its adapter so far (D2XX calls, OUT packages).
    virtual std::size_t traffic() = 0;
};

// The KQ4 driver with its completion of the front flow in reach.
class Kq4Exposed : public biss::master::Kq4 {
public:
    using Kq4::Kq4;
    using Kq4::completeAsynchronousControlCommunication;
};

// Opens the driver together with the rig and closes it before the chip model is detached, so the
// driver can still talk to the chip while it shuts down.
class Kq3Rig : public Rig {
public:
    explicit Kq3Rig(unsigned slaves) : rig(slaves) { rig.open(); }
    ~Kq3Rig() override {
        rig.closeDriver();
        rig.detachChip();
    }
    biss::Master& master() override { return *rig.kq3; }
    void withSlaves(Slaves const& change) override { change(*rig.chain); }
    void unplugMidBurst() override { ftemu_unplug_after(kq3test::kAdapter, 40); }
    void startCdmLog() override { rig.chip.clearFrameLog(); }
    std::string singleFrameCdms() override {
        std::string cdms;
        // Frames of other kinds are in the log too and are passed over, to keep the string in step
        // with the single frames. This log holds the bit itself, so 'd' does not occur here.
        for (auto const& frame : rig.chip.frameLog()) {
            if (frame.kind == sim::kq3::FrameKind::Single) {
                cdms += frame.cdm ? '1' : '0';
            }
        }
        return cdms;
    }
    void completeFrontFlow() override { rig.kq3->completeAsynchronousControlCommunication(); }
    std::size_t traffic() override { return ftemu_call_count(); }

private:
    kq3test::Kq3EmulatedRig rig;
};

// The driver works on a plain pointer to the controller, which works on the emulated adapter. They
// are built from the adapter upwards and taken down in reverse; a driver outliving its controller
// would hold a dangling pointer.
class Kq4Rig : public Rig {
public:
    explicit Kq4Rig(unsigned slaves) {
        // The slaves are on the line before the controller opens the adapter and the driver
        // starts.
        adapter.attachSlaves(slaves);
        controller = std::make_unique<biss::master::controller::Kq4uUsbController>(kq4u::VENDOR_ID,
                                                                                   kq4u::KQ4U_PRODUCT_ID, "");
        driver = std::make_unique<Kq4Exposed>(controller.get());
    }
    ~Kq4Rig() override {
        driver.reset();
        controller.reset();
        // Runs after both driver and controller are gone, so that any handle, claim or transfer
        // they left behind is found for every scenario, including the one that unplugs the
        // adapter.
        EXPECT_EQ(adapter.usbDevice().checkSettled(), "");
    }
    biss::Master& master() override { return *driver; }
    void withSlaves(Slaves const& change) override { adapter.withSlaves(change); }
    void unplugMidBurst() override { adapter.unplugAfterInBytes(1024 + 40); }
    void startCdmLog() override { adapter.clearLogs(); }
    // From the INSTR writes that start the frames (the chip keeps no frame log).
    std::string singleFrameCdms() override {
        std::string cdms;
        // Walks all register writes in order and picks those to the instruction register that set
        // no bit outside the instruction mask; a write with other bits set starts no single frame
        // for this count.
        for (auto const& [address, value] : adapter.registerWrites()) {
            if (address != sim::kq4u::reg::instruction ||
                (value & ~sim::kq4u::instr::INSTR_MASK) != 0) {
                continue;
            }
            // The shift drops bit 0, which leaves the instruction code to compare. Codes other
            // than the three CDM variants add no character, so they do not shift the frame
            // numbers.
            switch ((value & sim::kq4u::instr::INSTR_MASK) >> 1) {
            case sim::kq4u::instr::cdmZero: cdms += '0'; break;
            case sim::kq4u::instr::cdmOne: cdms += '1'; break;
            case sim::kq4u::instr::cdmCdsDependent: cdms += 'd'; break;
            default: break;
            }
        }
        return cdms;
    }
    void completeFrontFlow() override { driver->completeAsynchronousControlCommunication(); }
    std::size_t traffic() override { return adapter.outPackages().size(); }

private:
    // The members are declared in the order of their dependence, testbed first and driver last, so
    // that even the implicit destruction runs from the driver down.
    sim::usb::UsbTestbed testbed;
    sim::kq4u::Kq4uDevice adapter{testbed};
    std::unique_ptr<biss::master::controller::Kq4uUsbController> controller;
    std::unique_ptr<Kq4Exposed> driver;
};

// Each channel carries 26 bits: 24 of position above two active-low flags. For slave 0 the raw
// value is 0x10123 * 4 + 3 = 0x4048F, and shifting right by 2 gives the position back.
void expectPositions(biss::SingleCycleDataFrame const& frame, unsigned slaves) {
    // A failure here leaves this helper but not the scenario that called it. It keeps the loop
    // from indexing channels that are not there.
    ASSERT_EQ(frame.dataChannels.size(), slaves);
    for (unsigned k = 0; k < slaves; ++k) {
        auto const& channel = frame.dataChannels[k];
        EXPECT_EQ(channel.data.size, 26u);
        EXPECT_EQ(channel.data.get<std::uint32_t>(0) >> 2, positionOf(k)) << "slave " << k;
        EXPECT_EQ(channel.data.get<std::uint32_t>(0) & 3u, 3u) << "slave " << k;  // nE, nW inactive
        EXPECT_TRUE(channel.crcOk) << "slave " << k;
    }
}

// The rig is built with the given number of slaves, and one channel is set up for each before the
// function runs. The name becomes part of the test name, so it must be unique and keep to
// characters GoogleTest accepts there.
struct Scenario {
    char const* name;
    unsigned slaves;
    std::uint16_t crcPostXor;
    std::function<void(biss::Master&, Rig&)> run;
};

// Gives 0x41, 0x46, 0x4B and so on, wrapping to 0x04 at index 39. As the step of 5 is odd, the
// values repeat only after 256 bytes, so a swapped or shifted byte is noticed in all lengths used
// here.
Bytes counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i) {
        bytes[i] = static_cast<unsigned char>(0x41 + 5 * i);
    }
    return bytes;
}

// Builds the whole table anew on each call. Test parameters refer to an entry by its index, so the
// order has to be the same in every call.
std::vector<Scenario> scenarios() {
    return {
        {"OneSlave", 1, 0x3F, [](biss::Master& m, Rig&) { expectPositions(m.readSingleCycleDataFrame(), 1); }},
        {"OneSlaveCrcByLength", 1, 0xFFFF,
         [](biss::Master& m, Rig&) { expectPositions(m.readSingleCycleDataFrame(), 1); }},
        {"ThreeSlaves", 3, 0x3F,
         [](biss::Master& m, Rig&) {
             expectPositions(m.readSingleCycleDataFrame(), 3);
             // The second frame must give the same result as the first, so nothing of one readout
             // may be carried into the next.
             expectPositions(m.readSingleCycleDataFrame(), 3);
         }},
        {"ErrorBit", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             rig.withSlaves([](biss_sim::SlaveChain& c) { c.slave(0).setError(true); });
             auto const frame = m.readSingleCycleDataFrame();
             ASSERT_EQ(frame.dataChannels.size(), 1u);
             // Bit 1 is the error flag and is active low, so a reported error reads as 0. The
             // slave computes its CRC over the changed bit, and the channel is therefore still
             // valid.
             EXPECT_EQ(frame.dataChannels[0].data.get<std::uint32_t>(0) & 2u, 0u);
             EXPECT_TRUE(frame.dataChannels[0].crcOk);
         }},
        {"CrcFault", 2, 0x3F,
         [](biss::Master& m, Rig& rig) {
             rig.withSlaves([](biss_sim::SlaveChain& c) { c.slave(1).faults().corruptDataCrc = true; });
             auto const frame = m.readSingleCycleDataFrame();
             ASSERT_EQ(frame.dataChannels.size(), 2u);
             EXPECT_TRUE(frame.dataChannels[0].crcOk);
             // The fault sits on the second slave alone. The verdict is kept per channel, so the
             // data of the first one remains usable.
             EXPECT_FALSE(frame.dataChannels[1].crcOk);
         }},
        {"BurstOfOne", 1, 0x3F,
         [](biss::Master& m, Rig&) {
             m.setFrameRate(10'000);
             auto const frames = m.readSingleCycleDataFrames(1);
             ASSERT_EQ(frames.size(), 1u);
             expectPositions(frames[0], 1);
         }},
        {"BurstOfTen", 2, 0x3F,
         [](biss::Master& m, Rig&) {
             m.setFrameRate(10'000);
             auto const frames = m.readSingleCycleDataFrames(10);
             ASSERT_EQ(frames.size(), 10u);
             for (auto const& frame : frames) {
                 expectPositions(frame, 2);
             }
         }},
        {"RegistersOneToSixtyFourBytes", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             for (std::size_t count : {1u, 2u, 8u, 64u}) {
                 SCOPED_TRACE(count);
                 Bytes const data = counting(count);
                 EXPECT_EQ(m.writeSlaveRegisters(0, 0x00, data), count);
                 // Looks at the slave's registers directly between the write and the read. If the
                 // driver garbled both directions in the same way, comparing just what was read
                 // with what was written would not show it.
                 rig.withSlaves([&](biss_sim::SlaveChain& c) {
                     for (std::size_t i = 0; i < count; ++i) {
                         EXPECT_EQ(c.slave(0).registerValue(static_cast<std::uint8_t>(i)), data[i]);
                     }
                 });
                 EXPECT_EQ(m.readSlaveRegisters(0, 0x00, static_cast<unsigned char>(count)), data);
             }
         }},
        {"RegistersOfTheLastSlave", 3, 0x3F,
         [](biss::Master& m, Rig& rig) {
             EXPECT_EQ(m.writeSlaveRegisters(2, 0x10, {0x5A, 0xA5}), 2u);
             EXPECT_EQ(m.readSlaveRegisters(2, 0x10, 2), (Bytes{0x5A, 0xA5}));
             // The access was addressed to slave 2; the first slave must not have taken the data
             // as well.
             rig.withSlaves([](biss_sim::SlaveChain& c) { EXPECT_NE(c.slave(0).registerValue(0x10), 0x5A); });
         }},
        {"Command", 2, 0x3F,
         [](biss::Master& m, Rig& rig) {
             // The first argument selects slaves by bit: 0x02 is bit 1 and thus slave 1, which
             // executes command 2 while slave 0 executes nothing.
             m.sendCommand(0x02, 2);
             rig.withSlaves([](biss_sim::SlaveChain& c) {
                 EXPECT_EQ(c.slave(1).executedCommands(), std::vector<std::uint8_t>{2});
                 EXPECT_TRUE(c.slave(0).executedCommands().empty());
             });
         }},
        {"RefusedRegisterAccess", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             rig.withSlaves([](biss_sim::SlaveChain& c) { c.slave(0).faults().refuseRegisterAccess = true; });
             EXPECT_THROW(m.readSlaveRegisters(0, 0x00, 1), communication_interface::Exception);
             EXPECT_THROW(m.writeSlaveRegisters(0, 0x00, {1}), communication_interface::Exception);
             // The refusal must be more than an exception on the master's side: the value 1 may
             // not have arrived in the slave.
             rig.withSlaves([](biss_sim::SlaveChain& c) { EXPECT_NE(c.slave(0).registerValue(0x00), 1); });
         }},
        {"UnpluggedMidBurst", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             m.setFrameRate(10'000);
             // Armed before the burst is requested, because the call below returns only once the
             // burst has ended or failed. The single frame after it must fail with an exception
             // too.
             rig.unplugMidBurst();
             EXPECT_THROW(m.readSingleCycleDataFrames(64), communication_interface::Exception);
             EXPECT_THROW(m.readSingleCycleDataFrame(), communication_interface::Exception);
         }},
        {"QueuedReadWithCallback", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             rig.withSlaves([](biss_sim::SlaveChain& c) {
                 c.slave(0).setRegisterValue(0x21, 0x7E);
                 c.slave(0).setRegisterValue(0x22, 0x81);
             });
             Bytes read;
             bool done = false;
             // The callback writes to locals of this scenario by reference, and it is run from
             // within a later readout, so these variables have to live until the queue has been
             // worked off.
             m.startAsynchronousReadSlaveRegisters(0, 0x21, 2, [&](std::vector<unsigned char> bytes) {
                 read = std::move(bytes);
                 done = true;
             });
             // Each single frame moves the queued communication on a little. The limit ends the
             // test if it never completes, and each frame must deliver a sound position meanwhile.
             for (int frame = 0; frame < 400 && !done; ++frame) {
                 expectPositions(m.readSingleCycleDataFrame(), 1);
             }
             EXPECT_TRUE(done);
             EXPECT_EQ(read, (Bytes{0x7E, 0x81}));
         }},
        {"QueuedWriteThenReadBackToBack", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             Bytes const data{0x5C, 0xC5, 0x3A};
             rig.withSlaves([](biss_sim::SlaveChain& c) {
                 for (std::uint8_t a = 0x21; a < 0x24; ++a) {
                     // Cleared first, so that the read at the end cannot find the expected bytes
                     // unless the queued write put them there.
                     c.slave(0).setRegisterValue(a, 0x00);
                 }
             });
             // The log is started before the first frame is read, so that its positions agree with
             // the frame counter below.
             rig.startCdmLog();
             int frame = 0;
             std::vector<std::string> order;
             std::vector<int> completedIn;
             unsigned written = 0;
             Bytes read;
             // Both requests are queued before any frame runs. The callbacks see the frame
             // variable by reference and so record the number of the frame whose readout completed
             // them.
             m.startAsynchronousWriteSlaveRegisters(0, 0x21, data, [&](unsigned int bytes) {
                 written = bytes;
                 order.push_back("write");
                 completedIn.push_back(frame);
             });
             m.startAsynchronousReadSlaveRegisters(0, 0x21, 3, [&](std::vector<unsigned char> bytes) {
                 read = std::move(bytes);
                 order.push_back("read");
                 completedIn.push_back(frame);
             });
             // The counter is advanced after the readout: during it, it is the index of the
             // running frame, and after the loop it is the number of frames, which the length of
             // the log must equal.
             for (; frame < 600 && order.size() < 2; ++frame) {
                 expectPositions(m.readSingleCycleDataFrame(), 1);
             }
             ASSERT_EQ(order, (std::vector<std::string>{"write", "read"}));
             EXPECT_EQ(written, 3u);
             EXPECT_EQ(read, data);
             rig.withSlaves([&](biss_sim::SlaveChain& c) {
                 for (std::size_t i = 0; i < data.size(); ++i) {
                     EXPECT_EQ(c.slave(0).registerValue(static_cast<std::uint8_t>(0x21 + i)), data[i]);
                 }
             });

             // Each flow starts after 14 frames of CDM 0 of its own: the first after the
             // empty queue, the second after the frame in which the first completed.
             std::string const cdms = rig.singleFrameCdms();
             ASSERT_EQ(cdms.size(), static_cast<std::size_t>(frame));
             // Frames 0 to 13 carry CDM 0, and frame 14 brings the first 1.
             EXPECT_EQ(cdms.substr(0, 15), std::string(14, '0') + "1");
             // The first frame after the write completed. If that happened in frame 60, this is
             // 61, and the 1 that starts the read may come in frame 75 at the earliest.
             auto const afterFirst = static_cast<std::size_t>(completedIn[0]) + 1;
             std::size_t const secondStart = cdms.find('1', afterFirst);
             ASSERT_NE(secondStart, std::string::npos) << cdms;
             EXPECT_GE(secondStart - afterFirst, 14u) << cdms;
             // The search already guarantees that no '1' lies in this stretch; the comparison also
             // rules out a 'd', so each of these frames sent a fixed 0.
             EXPECT_EQ(cdms.substr(afterFirst, secondStart - afterFirst),
                       std::string(secondStart - afterFirst, '0'))
                 << cdms;

             // The line is idle and sound after the queue: a command reaches the slave.
             m.sendCommand(0x01, 3);
             rig.withSlaves([](biss_sim::SlaveChain& c) {
                 EXPECT_EQ(c.slave(0).executedCommands(), std::vector<std::uint8_t>{3});
             });
         }},
        {"ThrowingCompletionReachesTheCallerOnce", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             // The same on both paths: a completion run by a single frame, and one run by
             // the driver completing the front flow with frames of its own.
             for (bool const byFrames : {true, false}) {
                 SCOPED_TRACE(byFrames ? "completed by single frames" : "completed at once");
                 int calls = 0;
                 int raised = 0;
                 m.startAsynchronousReadSlaveRegisters(0, 0x21, 1, [&](std::vector<unsigned char>) {
                     ++calls;
                     throw std::runtime_error("completion failed");
                 });
                 // Counts the exceptions that reach the caller of the driver. Just the type thrown
                 // by the callback is caught; a communication error would pass through and fail
                 // the test.
                 auto const step = [&](std::function<void()> const& action) {
                     try {
                         action();
                     } catch (std::runtime_error const& e) {
                         EXPECT_STREQ(e.what(), "completion failed");
                         ++raised;
                     }
                 };
                 if (byFrames) {
                     // Stops at the frame whose readout ran the callback, so a second run could
                     // come from the frames that follow and is caught by the final count.
                     for (int frame = 0; frame < 400 && calls == 0; ++frame) {
                         step([&] { m.readSingleCycleDataFrame(); });
                     }
                 } else {
                     step([&] { rig.completeFrontFlow(); });
                 }
                 EXPECT_EQ(calls, 1);
                 EXPECT_EQ(raised, 1);
                 // Out of the queue before it ran: nothing runs it again.
                 for (int frame = 0; frame < 20; ++frame) {
                     expectPositions(m.readSingleCycleDataFrame(), 1);
                 }
                 // The queue is empty by now on both paths, so this call must return without
                 // running or throwing anything.
                 rig.completeFrontFlow();
                 EXPECT_EQ(calls, 1);
             }
         }},
        {"BurstCountWhoseImageCountWrapsIsRefusedUnsent", 1, 0x3F,
         [](biss::Master& m, Rig& rig) {
             m.setFrameRate(10'000);
             // Noted after the frame rate was set, so that traffic from the setter is not counted
             // against the refused burst.
             std::size_t const before = rig.traffic();
             // The largest 32-bit count; adding even one to it wraps to 0. It has to be refused
             // before anything is sent, and the short burst afterwards shows that the driver is
             // still usable.
             EXPECT_THROW(m.readSingleCycleDataFrames(std::numeric_limits<std::uint32_t>::max()),
                          biss::exception::NotSupported);
             EXPECT_EQ(rig.traffic(), before) << "no automatic frames started";
             auto const frames = m.readSingleCycleDataFrames(2);
             ASSERT_EQ(frames.size(), 2u);
             expectPositions(frames[1], 1);
         }},
    };
}

// Refers to the scenario by index and not by value, which keeps the parameter small and lets the
// name generator look the entry up again.
struct Case {
    std::size_t scenario;
    bool kq4;
};

class MasterDriversAgree : public testing::TestWithParam<Case> {};

TEST_P(MasterDriversAgree, Scenario) {
    Scenario const scenario = scenarios().at(GetParam().scenario);
    // One arm is converted to the base pointer explicitly, because pointers to the two rig types
    // have no common type for the conditional operator; the other arm then converts by itself.
    std::unique_ptr<Rig> rig = GetParam().kq4 ? std::unique_ptr<Rig>(std::make_unique<Kq4Rig>(scenario.slaves))
                                              : std::make_unique<Kq3Rig>(scenario.slaves);
    // The positions are set before the channels are initialised, so that the very first frame
    // already carries the expected values.
    rig->withSlaves([&scenario](biss_sim::SlaveChain& c) {
        for (unsigned k = 0; k < scenario.slaves; ++k) {
            c.slave(k).setPosition(positionOf(k));
        }
    });
    biss::Master& master = rig->master();
    for (unsigned k = 0; k < scenario.slaves; ++k) {
        // The 26 bits are the 24 position bits and the two flags. The polynomial 0x43 has degree
        // 6, so the CRC has six bits and 0x3F inverts them all. The scenario that passes 0xFFFF
        // has set bits beyond that length and must still find its CRC valid.
        master.addDataChannel().setDataLength(26).setCrcPolynomial(0x43).setCrcPostXor(scenario.crcPostXor);
    }
    // Every channel has to be added and configured before the two initialisation calls, and the
    // scenario starts after them.
    master.initPhysicalDataChannel();
    master.initCommunication();
    scenario.run(master, *rig);
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    // Adds two neighbouring cases for each table entry, giving names such as OneSlave_Kq3 and
    // OneSlave_Kq4.
    for (std::size_t i = 0; i < scenarios().size(); ++i) {
        cases.push_back({i, false});
        cases.push_back({i, true});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, MasterDriversAgree, testing::ValuesIn(allCases()),
                         [](testing::TestParamInfo<Case> const& info) {
                             return std::string(scenarios().at(info.param.scenario).name) +
                                    (info.param.kq4 ? "_Kq4" : "_Kq3");
                         });

// Requests at the ends of the double range through every set and round operation of
// the three value maps: each lands on a border of a segment, or is refused as the
// setters refuse what lies 1 or more from every supported value.
class MasterDriverValueMaps : public testing::TestWithParam<bool> {};

// One requested value with the outcome for each map. Clock and divisor have the same expectation
// on both drivers; the frame rates differ and have a column per driver. The flag tells whether the
// setter takes the request, while rounding gives a value in either case.
struct MapBorder {
    double request;
    double clock;  // round and, when accepted, set: getMasterClock
    bool clockAccepted;
    double divisor;
    bool divisorAccepted;
    double kq3Rate;
    bool kq3RateAccepted;
    double kq4Rate;
    bool kq4RateAccepted;
};

// The exact comparison has to come first: for two equal infinities the difference is NaN, which
// fails the tolerance test. The tolerance is relative to the expected value, so an expected 0 must
// be met exactly.
bool sameValue(double a, double b) { return a == b || std::fabs(a - b) <= 1e-9 * std::fabs(b); }

TEST_P(MasterDriverValueMaps, RequestsAtTheEndsOfTheDoubleRangeLandOnSegmentBorders) {
    bool const kq4 = GetParam();
    std::unique_ptr<Rig> rig = kq4 ? std::unique_ptr<Rig>(std::make_unique<Kq4Rig>(1)) : std::make_unique<Kq3Rig>(1);
    biss::Master& m = rig->master();
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    double const third = 1e6 / 3;  // raw 18 of the clock map
    // The two zeros compare equal yet expect 62,500 and 1e6 / 3 as the clock, so the sign of zero
    // matters. A rate of 0 is accepted by the KQ4 and refused by the KQ3, which rounds it to 250.
    // NaN is rounded to a border but refused by every setter.
    MapBorder const borders[] = {
        {0.0, 62'500, false, 2, false, 250, false, 0, true},
        {-0.0, third, false, 2, false, 250, false, 0, true},
        {-1e-300, third, false, 2, false, 32'000, false, 0, true},
        {std::numeric_limits<double>::denorm_min(), 62'500, false, 2, false, 250, false, 0, true},
        {1e300, 1e7, false, 256, false, 1e6, false, 1e6, false},
        {inf, 1e7, false, 256, false, 1e6, true, inf, true},
        {nan, 1e7, false, 2, false, 1e6, false, 1e6, false},
    };
    struct Operation {
        char const* name;
        std::function<double(double)> round;
        std::function<void(double)> set;
        std::function<double()> get;
        std::function<void(double)> nearest;
    };
    Operation const operations[] = {
        {"master clock", [&](double v) { return m.roundMasterClock(v); }, [&](double v) { m.setMasterClock(v); },
         [&] { return m.getMasterClock(); }, [&](double v) { m.nearestPossibleMasterClockValueIterator(v); }},
        {"divisor", [&](double v) { return m.roundBissBRegisterCommunicationClockDivisor(v); },
         [&](double v) { m.setBissBRegisterCommunicationClockDivisor(v); },
         [&] { return m.getBissBRegisterCommunicationClockDivisor(); },
         [&](double v) { m.nearestPossibleBissBRegisterCommunicationClockDivisorIterator(v); }},
        {"frame rate", [&](double v) { return m.roundFrameRate(v); }, [&](double v) { m.setFrameRate(v); },
         [&] { return m.getFrameRate(); }, [&](double v) { m.nearestPossibleFrameRateValueIterator(v); }},
    };
    for (MapBorder const& b : borders) {
        // Clock, divisor and frame rate stand in the same order as the operations above, because
        // one index is used for all three arrays.
        double const expected[] = {b.clock, b.divisor, kq4 ? b.kq4Rate : b.kq3Rate};
        bool const accepted[] = {b.clockAccepted, b.divisorAccepted, kq4 ? b.kq4RateAccepted : b.kq3RateAccepted};
        for (std::size_t o = 0; o < std::size(operations); ++o) {
            Operation const& op = operations[o];
            SCOPED_TRACE(testing::Message() << op.name << " " << b.request);
            EXPECT_TRUE(sameValue(op.round(b.request), expected[o])) << op.round(b.request);
            // The iterator itself is dropped; what counts is that looking for the nearest value
            // copes with these requests without throwing.
            EXPECT_NO_THROW(op.nearest(b.request));
            // Read right before the attempt, since the driver is shared by all rows and an
            // accepted request from an earlier row may still be set.
            double const kept = op.get();
            bool took = true;
            try {
                op.set(b.request);
            } catch (std::invalid_argument const&) {
                took = false;
            }
            EXPECT_EQ(took, accepted[o]);
            // An accepted request must read back as its rounded value, and a refused one must
            // leave the earlier setting untouched.
            EXPECT_TRUE(sameValue(op.get(), took ? expected[o] : kept)) << op.get();
        }
    }
}

// The parameter is false for the KQ3 and true for the KQ4, the same choice the test makes when it
// builds its rig.
INSTANTIATE_TEST_SUITE_P(BothDrivers, MasterDriverValueMaps, testing::Bool(),
                         [](testing::TestParamInfo<bool> const& info) { return info.param ? "Kq4" : "Kq3"; });

}  // namespace
