// Automatic slave configuration through both emulated adapters: slaves counted by their
// profile id, configured from their EDS or from a profile file in a real temporary folder.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "EmulatedAdapters.h"
#include "sim/biss/SlaveEds.h"
#include "tests/biss/connection/EdsChecksums.h"
#include "tests/platform/TempFolder.h"

namespace {

using namespace connection_test;

// Counts the entries of /proc/self/fd, one for each open descriptor of this process. The directory
// iterator holds a descriptor of its own while it runs, so the number is one higher than without
// the call. Compare counts with each other and do not read one as an absolute figure.
size_t openDescriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

// The three texts of a slave label, in the order in which BISS_GetSlaveLabel fills its buffers.
struct Labels {
    std::string manufacturer;
    std::string slave;
    std::string third;
};

// Checksums computed here: byte 63 of each part the sum of its bytes 0 to 62.
biss_sim::EdsBytes edsWith(uint8_t dataLength, uint8_t polynomial, uint8_t multiTurn, uint8_t coarse, uint8_t fine) {
    // Starts from zeros, so the bytes not set below are 0 in both 64-byte parts. The polynomial
    // goes in without its lowest bit: 0x21 stands for 0x21 * 2 + 1 = 0x43, a CRC-6. Coarse and
    // fine bits are added up later, so 8 and 4 give an ST field of 12 bits.
    biss_sim::EdsBytes eds{};
    eds[1] = 2;            // EDS_LEN
    eds[20] = 5;           // BANK1: the BP part
    eds[21] = dataLength;  // DLEN1
    eds[23] = polynomial;  // CPOLY1
    eds[64 + 1] = 1;       // BP_LEN
    eds[64 + 10] = multiTurn;
    eds[64 + 12] = coarse;
    eds[64 + 14] = fine;
    // Has to come last: the sums cover the bytes written above, and a byte changed afterwards
    // would no longer match them.
    connection_test::sealEds(eds);
    return eds;
}

// The bank where the first part of the sheet is placed. The 5 that edsWith writes into byte 20 is
// the bank right after it, where the second 64 bytes land, so the two values must change together.
constexpr uint8_t edsStartBank = 4;

class AutoDetection : public OnEachAdapter {
protected:
    // The chain is attached before the interface is selected, so the connection opens onto the
    // slaves it will count. attachSlaves builds a new chain, therefore ids, sheets and faults must
    // be set on the slaves after this call; settings made earlier would go away with the old
    // chain.
    uint32_t connect(unsigned count) {
        attachSlaves(count);
        return select();
    }

    // n is the position in the chain, not the channel. In profile mode the two differ, because
    // channels are filled from the highest slave down.
    void onSlave(unsigned n, const std::function<void(biss_sim::Slave&)>& change) {
        withSlaves(type(), [&](biss_sim::SlaveChain& c) { change(c.slave(n)); });
    }

    // High byte first: 0x0022 puts 0x00 into register 0x42 and 0x22 into 0x43.
    void setProfileId(unsigned n, uint16_t id) {
        onSlave(n, [id](biss_sim::Slave& s) {
            s.setRegisterValue(0x42, static_cast<uint8_t>(id >> 8));
            s.setRegisterValue(0x43, static_cast<uint8_t>(id));
        });
    }

    // Both ids are stored high byte first, the manufacturer in 0x7E and 0x7F, the 48-bit device id
    // in 0x78 to 0x7D. The shift runs from 40 down to 0, so 0x414243000001 gives 0x41, 0x42, 0x43,
    // 0x00, 0x00, 0x01. Bits of device above bit 47 are dropped.
    void setDeviceIds(unsigned n, uint16_t manufacturer, uint64_t device) {
        onSlave(n, [=](biss_sim::Slave& s) {
            s.setRegisterValue(0x7E, static_cast<uint8_t>(manufacturer >> 8));
            s.setRegisterValue(0x7F, static_cast<uint8_t>(manufacturer));
            for (unsigned i = 0; i < 6; ++i) {
                s.setRegisterValue(static_cast<uint8_t>(0x78 + i), static_cast<uint8_t>(device >> (40 - 8 * i)));
            }
        });
    }

    void placeEds(unsigned n, const biss_sim::EdsBytes& eds) {
        // The namespace is needed here: without it the name lookup would stop at this member
        // function and not reach the free function.
        onSlave(n, [&eds](biss_sim::Slave& s) { biss_sim::placeEds(s, edsStartBank, eds); });
    }

    std::string writeProfile(const std::string& text) {
        const std::string path = folder.file("slaves.xml");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the driver opens the file. Each call overwrites the same slaves.xml, so an
        // earlier profile of the same test is gone once a new one is written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The call, with the descriptors open before and after compared.
    int detect(uint32_t h, const char* path, uint32_t& result, uint32_t writeMaster = 1) {
        const size_t before = openDescriptors();
        const int code = BISS_AutoDetection(h, path, &result, writeMaster);
        // Holds for failed runs as well, so a profile file left open on an error path shows up
        // here. The iterator's own descriptor is in both counts and cancels out.
        EXPECT_EQ(openDescriptors(), before);
        return code;
    }

    // A successful run: count slaves, as many channels, communication parameter 20 the count.
    void expectDetected(uint32_t h, const char* path, uint32_t count, uint32_t writeMaster = 1) {
        // Starting from the canary shows that the count was written by the call and was not there
        // before.
        uint32_t result = canary;
        // A failed ASSERT leaves just this helper, not the test. Callers therefore wrap it in
        // ASSERT_NO_FATAL_FAILURE, which stops them before they index channels that do not exist.
        ASSERT_EQ(detect(h, path, result, writeMaster), 0) << status().details;
        EXPECT_EQ(result, count);
        EXPECT_EQ(comParam(h, eBISS_SLAVE_COUNT), count);
        ASSERT_EQ(channelsOf(h).size(), count);
    }

    static Labels labelsOf(uint32_t h, uint32_t slave) {
        std::array<char, 256> m{};
        std::array<char, 256> s{};
        std::array<char, 256> t{};
        EXPECT_EQ(BISS_GetSlaveLabel(h, slave, m.data(), s.data(), t.data()), 0);
        return {m.data(), s.data(), t.data()};
    }

    // Looks into the handle's own configuration. The result is a reference, so a channel taken
    // from it is good until the handle's list is changed by a further detection or parameter call.
    static const std::vector<biss::DataChannel>& channelsOf(uint32_t h) { return handleOf(h).getDataChannels(); }

    qzx_test::TempFolder folder;
};

// On the KQ4U: a silent slave, an adapter that sees no answer, and no slave at all.
TEST_F(EmulatedAdapters, NoSlaveTimesOutWithTheConfigurationEmptiedInTheMaster) {
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, kq4uInterface, ""), 0);
    // Each entry switches its fault on with true and off with false, so one connection can pass
    // through all of them in turn.
    const std::vector<std::function<void(bool)>> faults{
        [this](bool on) { kq4u->withSlaves([on](biss_sim::SlaveChain& c) { c.slave(0).faults().silent = on; }); },
        [this](bool on) { kq4u->setNoAnswer(on); },
        [this](bool on) { on ? kq4u->detachSlaves() : kq4u->attachSlaves(1); },
    };
    for (size_t i = 0; i < faults.size(); ++i) {
        // Gives the handle a configuration to lose. Without it the checks for empty channels and
        // zero lengths would also hold if the detection had reset nothing.
        ASSERT_EQ(BISS_SetFrameParam(h, 2, eBISS_FRAME_TOTAL_LENGTH, 20), 0);
        faults[i](true);
        uint32_t result = canary;
        const size_t before = openDescriptors();
        EXPECT_EQ(BISS_AutoDetection(h, nullptr, &result, 1), 13) << i;
        EXPECT_EQ(openDescriptors(), before);
        EXPECT_EQ(status().details, "");
        EXPECT_EQ(result, canary);
        EXPECT_TRUE(handleOf(h).getDataChannels().empty());
        for (const uint32_t length : handleOf(h).getTotalLength()) {
            EXPECT_EQ(length, 0u);
        }
        // A successful probe leaves 63 in this field (see
        // WithoutWriteMasterTheChipKeepsTheProbeConfiguration). The 0 shows that the emptied
        // configuration has reached the chip as well as the handle.
        EXPECT_EQ(sim::kq4u::channelConfig(kq4u->registers(), 1).length, 0u);
        // The line must work again before the next entry, otherwise two faults would overlap.
        faults[i](false);
    }
}

// On the KQ3U: a silent slave and no slave at all. The driver waits for the chip's
// unanswered frames to end before it starts the next ones.
TEST_F(EmulatedAdapters, NoSlaveOnTheKq3uTimesOutWithoutMisusingTheChip) {
    const uint32_t h = openConnection();
    ASSERT_EQ(BISS_SetInterface(h, kq3uInterface, ""), 0);
    const std::vector<std::function<void(bool)>> faults{
        [this](bool on) { chain->slave(0).faults().silent = on; },
        [this](bool on) { chip.setNoAnswer(on); },
    };
    for (size_t i = 0; i < faults.size(); ++i) {
        SCOPED_TRACE(i);
        // Set anew in each round, since the detection of the previous round has emptied the
        // configuration.
        ASSERT_EQ(BISS_SetFrameParam(h, 2, eBISS_FRAME_TOTAL_LENGTH, 20), 0);
        faults[i](true);
        uint32_t result = canary;
        EXPECT_EQ(BISS_AutoDetection(h, nullptr, &result, 1), 13);
        EXPECT_EQ(status().details, "");
        EXPECT_EQ(result, canary);
        EXPECT_TRUE(handleOf(h).getDataChannels().empty());
        // Checked in each round and not just at tear-down, so that the message names the fault and
        // the kind of access that came too early.
        EXPECT_EQ(chip.misuseCount(), 0u) << "frames started while busy " << chip.counters().framesStartedWhileBusy
                                          << ", SCDATA reads while busy " << chip.counters().scdataReadsWhileBusy;
        faults[i](false);
    }
}

// An empty path selects the EDS mode, in which slave n becomes channel n. The numbers follow from
// the sheet: polynomial 0x43 has a CRC of 6 bits, so the final XOR is six ones, 0x3F, and the
// total length is 24 + 6 = 30. ST has 8 + 4 = 12 bits.
TEST_P(AutoDetection, EdsModeConfiguresEachSlaveFromItsDataSheet) {
    const uint32_t h = connect(2);
    for (unsigned n = 0; n < 2; ++n) {
        placeEds(n, edsWith(24, 0x21, 12, 8, 4));
    }
    // The first text must survive the detection, while the second is replaced by the text of the
    // EDS mode.
    ASSERT_EQ(BISS_SetSlaveLabel(h, 1, "kept", "old", "old"), 0);
    ASSERT_NO_FATAL_FAILURE(expectDetected(h, "", 2));
    for (unsigned n = 0; n < 2; ++n) {
        const biss::DataChannel& c = channelsOf(h)[n];
        EXPECT_EQ(c.crcPolynomial, 0x43u);
        EXPECT_EQ(c.crcPostXor, 0x3Fu);
        EXPECT_EQ(c.crcStartValue, 0u);
        EXPECT_EQ(c.dataLength, 24u);
        EXPECT_EQ(c.slaveNumber, n);
        EXPECT_EQ(handleOf(h).getTotalLength()[n], 30u);
        // Stops here on a wrong size, because the loop below indexes four entries.
        ASSERT_EQ(c.contents.size(), 4u);
        const std::array<std::tuple<const char*, uint32_t, uint32_t>, 4> expected{
            {{"MT", 12, 4096}, {"ST", 12, 4096}, {"nE", 1, 0}, {"nW", 1, 0}}};
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(c.contents[i].label, std::get<0>(expected[i]));
            EXPECT_EQ(c.contents[i].bitLength, std::get<1>(expected[i]));
            EXPECT_EQ(c.contents[i].valueCount, std::get<2>(expected[i]));
            EXPECT_EQ(c.contents[i].extraValue, 0u);
        }
    }
    EXPECT_EQ(labelsOf(h, 0).slave, "EDS detected");
    EXPECT_EQ(labelsOf(h, 0).third, "EDS detected");
    EXPECT_EQ(labelsOf(h, 1).manufacturer, "kept");
    EXPECT_EQ(labelsOf(h, 1).slave, "EDS detected");
    // Written into the master: slave frames of 24 data bits and a CRC-6 read again.
    EXPECT_NE(firstChannelLength(), 63u);
}

// A polynomial of 0 means no CRC: no bits are added, the total length stays at the 26 data bits
// and the final XOR is 0. The field lengths lie at both ends of the range for which a value count
// is given: 0 bits and 20 + 20 = 40 bits both yield 0. The null path selects the EDS mode just as
// "" does.
TEST_P(AutoDetection, EdsWithoutPolynomialAndLengthsOutsideTheCountedRange) {
    const uint32_t h = connect(1);
    placeEds(0, edsWith(26, 0, 0, 20, 20));
    ASSERT_NO_FATAL_FAILURE(expectDetected(h, nullptr, 1));
    const biss::DataChannel& c = channelsOf(h).at(0);
    EXPECT_EQ(c.crcPolynomial, 0u);
    EXPECT_EQ(c.crcPostXor, 0u);
    EXPECT_EQ(handleOf(h).getTotalLength()[0], 26u);
    EXPECT_EQ(c.contents.at(0).valueCount, 0u);  // MT of length 0
    EXPECT_EQ(c.contents.at(1).bitLength, 40u);
    EXPECT_EQ(c.contents.at(1).valueCount, 0u);  // 40 bits
}

TEST_P(AutoDetection, EdsReadFailureGivesItsStatus) {
    const uint32_t h = connect(1);
    // With start bank 0 the slave still answers and is found, but names no place for its sheet, so
    // the run fails after the counting with a status of its own.
    onSlave(0, [](biss_sim::Slave& s) { s.setRegisterValue(biss_sim::Slave::edsStartBankRegister, 0); });
    uint32_t result = canary;
    EXPECT_EQ(detect(h, "", result), 21);
    EXPECT_EQ(status().details, "Start Address not defined.");
    EXPECT_EQ(result, canary);
}

// With writeMaster 0 the handle is fully configured, which expectDetected checks, yet the chip
// still holds the 63 of the probe. A separate BISS_WriteMasterParams then carries the
// configuration over.
TEST_P(AutoDetection, WithoutWriteMasterTheChipKeepsTheProbeConfiguration) {
    const uint32_t h = connect(1);
    placeEds(0, edsWith(24, 0x21, 12, 8, 4));
    ASSERT_NO_FATAL_FAILURE(expectDetected(h, "", 1, 0));
    EXPECT_EQ(firstChannelLength(), 63u);
    ASSERT_EQ(BISS_WriteMasterParams(h), 0);
    EXPECT_NE(firstChannelLength(), 63u);
}

// Three devices looked up by profile id. The first lists its fields out of order, so Pos decides
// and not the place in the file. The second has a start value and no field labels. The third has
// no SCDS and thus no data length. CrcPoly is the full polynomial here, unlike the EDS byte, which
// lacks the lowest bit.
const std::string profileIdFile = R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<BiSS-Identifier>
  <Profile>
    <Device>
      <Id>0x0011</Id>
      <Label Pos="0">Linear</Label>
      <Label Pos="1">encoder</Label>
      <SCDS>
        <Length>18</Length>
        <CrcPoly>0x43</CrcPoly>
        <Label Pos="1">ST(5:0)</Label>
        <Label Pos="0">MT(17:6)</Label>
      </SCDS>
    </Device>
    <Device>
      <Id>0x0022</Id>
      <Label Pos="1">Rotary</Label>
      <SCDS>
        <Length>26</Length>
        <CrcPoly>0x21</CrcPoly>
        <CrcStart>0x5</CrcStart>
      </SCDS>
    </Device>
    <Device>
      <Id>0x0033</Id>
      <Label Pos="0">No data</Label>
    </Device>
  </Profile>
</BiSS-Identifier>
)";

TEST_P(AutoDetection, ProfileModeFillsChannelsFromTheHighestSlaveDown) {
    const uint32_t h = connect(2);
    setProfileId(0, 0x0011);
    setProfileId(1, 0x0022);
    const std::string path = writeProfile(profileIdFile);
    ASSERT_EQ(BISS_SetSlaveLabel(h, 0, "m", "s", "third kept"), 0);
    ASSERT_NO_FATAL_FAILURE(expectDetected(h, path.c_str(), 2));

    const biss::DataChannel& rotary = channelsOf(h)[0];
    // Slave 1 is handled first and takes channel 0. Its polynomial 0x21 is 5 bits wide, hence a
    // final XOR of 0x1F and a total length of 26 + 5 = 31.
    EXPECT_EQ(rotary.slaveNumber, 1u);
    EXPECT_EQ(rotary.dataLength, 26u);
    EXPECT_EQ(rotary.crcPolynomial, 0x21u);
    EXPECT_EQ(rotary.crcPostXor, 0x1Fu);
    EXPECT_EQ(rotary.crcStartValue, 5u);
    EXPECT_TRUE(rotary.contents.empty());
    EXPECT_EQ(handleOf(h).getTotalLength()[0], 31u);
    // Label 0 empty: no space before the first text.
    EXPECT_EQ(labelsOf(h, 0).slave, "Rotary");
    // The device is not listed under a manufacturer, so the "m" set before is replaced by an empty
    // text. The third text is left alone.
    EXPECT_EQ(labelsOf(h, 0).manufacturer, "");
    EXPECT_EQ(labelsOf(h, 0).third, "third kept");

    const biss::DataChannel& linear = channelsOf(h)[1];
    EXPECT_EQ(linear.slaveNumber, 0u);
    EXPECT_EQ(linear.dataLength, 18u);
    EXPECT_EQ(handleOf(h).getTotalLength()[1], 24u);
    ASSERT_EQ(linear.contents.size(), 2u);
    // Sorted by Pos, MT comes first although the file names ST first. The bit ranges give the
    // lengths: 17 - 6 + 1 = 12 and 5 - 0 + 1 = 6, together the 18 data bits.
    EXPECT_EQ(linear.contents[0].label, "MT");
    EXPECT_EQ(linear.contents[0].bitLength, 12u);
    EXPECT_EQ(linear.contents[1].label, "ST");
    EXPECT_EQ(linear.contents[1].bitLength, 6u);
    EXPECT_EQ(labelsOf(h, 1).slave, "Linear encoder");
}

TEST_P(AutoDetection, AProfileWithoutDataLengthIsSkippedAndFilledWithADefaultChannel) {
    const uint32_t h = connect(3);
    setProfileId(0, 0x0011);
    setProfileId(1, 0x0033);
    setProfileId(2, 0x0022);
    const std::string path = writeProfile(profileIdFile);
    ASSERT_NO_FATAL_FAILURE(expectDetected(h, path.c_str(), 3));
    // Slave 2 takes channel 0. Slave 1 matches the device without data and takes none, so slave 0
    // moves up to channel 1. A default channel fills the end, and the reported count stays 3.
    EXPECT_EQ(channelsOf(h)[0].slaveNumber, 2u);
    EXPECT_EQ(channelsOf(h)[1].slaveNumber, 0u);
    EXPECT_EQ(fieldsOf(channelsOf(h)[2]), fieldsOf(biss::DataChannel{}));
    EXPECT_EQ(handleOf(h).getTotalLength()[2], 0u);
}

TEST_P(AutoDetection, AFileOfDeviceIdsOnlyIsSearchedByTheSlavesIds) {
    const uint32_t h = connect(2);
    setDeviceIds(0, 0x0123, 0x414243'00'0001);
    setDeviceIds(1, 0x0999, 0x414243'00'0001);  // a manufacturer the file does not list
    const std::string path = writeProfile(R"(<?xml version="1.0" encoding="ISO-8859-1"?>
<BiSS-Identifier>
  <Manufacturer Id="0x0123">
    <Label>Maker</Label>
    <Device>
      <Id Range="47:24">0x414243</Id>
      <Label Pos="2" source="append_id">Rev </Label>
      <SCDS>
        <Length>20</Length>
        <CrcPoly>0x43</CrcPoly>
      </SCDS>
    </Device>
  </Manufacturer>
</BiSS-Identifier>
)");
    ASSERT_NO_FATAL_FAILURE(expectDetected(h, path.c_str(), 2));
    // Slave 1 is searched first but matches nothing, so slave 0 gets channel 0 and the last
    // channel is a default one.
    EXPECT_EQ(channelsOf(h)[0].slaveNumber, 0u);
    EXPECT_EQ(channelsOf(h)[0].dataLength, 20u);
    EXPECT_EQ(handleOf(h).getTotalLength()[0], 26u);
    EXPECT_EQ(labelsOf(h, 0).manufacturer, "Maker");
    // Range 47:24 compares the upper 24 bits of the device id. The same bits are appended to the
    // label in decimal: 0x414243 is 4276803.
    EXPECT_EQ(labelsOf(h, 0).slave, "Rev 4276803");
    EXPECT_EQ(fieldsOf(channelsOf(h)[1]), fieldsOf(biss::DataChannel{}));
}

TEST_P(AutoDetection, UnusableProfileFilesAfterTheReset) {
    const uint32_t h = connect(1);
    ASSERT_EQ(BISS_SetFrameParam(h, 2, eBISS_FRAME_TOTAL_LENGTH, 20), 0);
    uint32_t result = canary;
    const std::string missing = folder.file("none.xml");
    EXPECT_EQ(detect(h, missing.c_str(), result), 9);
    EXPECT_EQ(status().details, "File: \"" + missing + "\" not found.");
    // The configuration is emptied before the file is opened, so it is lost even when the file
    // does not exist.
    EXPECT_TRUE(channelsOf(h).empty());
    EXPECT_EQ(handleOf(h).getTotalLength()[2], 0u);
    const std::string folderPath = folder.path().string();
    // A folder exists but cannot be read as a file, and gets the same code as a missing one.
    EXPECT_EQ(detect(h, folderPath.c_str(), result), 9);

    const std::string malformed = writeProfile("<BiSS-Identifier><Profile></BiSS-Identifier>");
    EXPECT_EQ(detect(h, malformed.c_str(), result), 10);
    EXPECT_EQ(status().details, "Invalid XML file: \"" + malformed + "\"");
    // No Manufacturer either: the fallback's error is not a missing manufacturer.
    const std::string neither = writeProfile("<BiSS-Identifier></BiSS-Identifier>");
    EXPECT_EQ(detect(h, neither.c_str(), result), 10);
    EXPECT_EQ(result, canary);
}

TEST_P(AutoDetection, NoInterface) {
    const uint32_t h = openConnection();
    uint32_t result = canary;
    EXPECT_EQ(BISS_AutoDetection(h, "", &result, 1), 4);
    // The null pointer is reported although there is no interface either, so the arguments are
    // checked first.
    EXPECT_EQ(BISS_AutoDetection(h, "", nullptr, 1), 5);
    EXPECT_EQ(result, canary);
}

// Runs each TEST_P above once per adapter. adapterName supplies the last part of the test name,
// which must be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Adapters, AutoDetection, testing::Values(kq3uInterface, kq4uInterface), adapterName);

}  // namespace
