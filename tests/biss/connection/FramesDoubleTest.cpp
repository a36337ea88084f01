// Frame series, stored frames, contents and labels of a connection against the recording
// stand-in master: the master calls of a burst, bursts of the wrong length, every translation
// row, contents placed past 64 bits, and the label and content description functions.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ConnectionFixture.h"
#include "RecordingMaster.h"
#include "StandInConnection.h"
#include "foundation/CommunicationInterfaceException.h"

namespace {

using namespace connection_test;
using Calls = std::vector<std::string>;

// Fixture for tests that script what the master delivers: script->burst feeds BISS_ReadSCDFrames,
// script->frames feeds a single read through readScd, script->fault makes a named master call
// throw, and script->calls lists the calls that were made. The tests then check return codes,
// output words and the stored frames.
class FramesDouble : public StandInConnection {
protected:
    // A nonzero total length is what makes a slave count. A failed ASSERT ends only this helper,
    // not the test that called it.
    void slaves(uint32_t count) {
        for (uint32_t n = 0; n < count; ++n) {
            ASSERT_EQ(BISS_SetFrameParam(handle, n, eBISS_FRAME_TOTAL_LENGTH, 64), 0);
        }
    }
    // A burst of frames whose slave 0 reads value + i, counters from 0.
    void burstOf(uint32_t frames, uint64_t value = 0x100) {
        script->burst.clear();
        for (uint32_t i = 0; i < frames; ++i) {
            script->burst.push_back(frameOf({channelOf(value + i, 40)}, i));
        }
    }
    int readFrames(uint32_t count) {
        // Refilled before each read, so a word the call did not write shows as canary and a value
        // from an earlier read can't pass for a new one.
        high.fill(canary);
        low.fill(canary);
        return BISS_ReadSCDFrames(handle, count, high.data(), low.data(), nullptr, nullptr);
    }
    // Sets the bit lengths alone; flag, value count and the fourth word are 0 for each content.
    void contentBits(uint32_t channel, std::vector<uint32_t> lengths) {
        for (uint32_t i = 0; i < lengths.size(); ++i) {
            const uint32_t params[4] = {0, lengths[i], 0, 0};
            ASSERT_EQ(BISS_SetScdContentParams(handle, channel, i, params), 0);
        }
    }

    // Longer than any read in these tests, so words past the requested count can be checked for
    // canary.
    std::array<uint32_t, 9> high{};
    std::array<uint32_t, 9> low{};
};

TEST_F(FramesDouble, ABurstSetsTheRateOfItsChipAndRenewsTheChannelsFirst) {
    // The frequency word is the same for all three types, yet only type 4 turns it into a finite
    // rate; types 5 and 6 run at "inf".
    for (const auto& [type, rate] : {std::pair<uint32_t, std::string>{4, "8000"}, {5, "inf"}, {6, "inf"}}) {
        SCOPED_TRACE(type);
        select(type);
        slaves(1);
        ASSERT_EQ(BISS_SetComParam(handle, eBISS_FREQ_AGS, 124), 0);
        burstOf(2);
        // Drops the calls made during setup, so that the list below holds just those of the burst.
        script->calls.clear();
        ASSERT_EQ(readFrames(2), 0);
        // Comparing the whole list fixes the order too: rate, then channels, then the read.
        EXPECT_EQ(script->calls,
                  (Calls{"setFrameRate " + rate, "initPhysicalDataChannel", "readSingleCycleDataFrames 2"}));
        EXPECT_EQ(low[0], 0x100u);
        EXPECT_EQ(low[1], 0x101u);
    }
}

TEST_F(FramesDouble, WithoutInterfaceOrSlavesNothingRuns) {
    // Frames are waiting from the start, so the refusals come from the missing interface (4), the
    // missing slaves (5) and the count of zero (5), not from a lack of data.
    burstOf(1);
    EXPECT_EQ(readFrames(1), 4);
    select(5);
    EXPECT_EQ(readFrames(1), 5);
    slaves(1);
    EXPECT_EQ(readFrames(0), 5);
    EXPECT_TRUE(script->calls.empty());
    EXPECT_EQ(low[0], canary);
}

TEST_F(FramesDouble, ALongerBurstIsCutAndAShorterOneIsARangeError) {
    select(5);
    slaves(1);
    burstOf(5);
    ASSERT_EQ(readFrames(3), 0);
    // Of five frames the store keeps the three asked for, and the fourth output word is untouched.
    EXPECT_EQ(handleOf(handle).getScdFrameStore().size(), 3u);
    EXPECT_EQ(low[3], canary);

    // Two frames for three wanted: no output word is written, but the store does hold the two that
    // came.
    burstOf(2);
    EXPECT_EQ(readFrames(3), 15);
    // rfind from position 0 tests for a prefix. The text after it comes from the caught exception
    // and is not compared.
    EXPECT_EQ(status().details.rfind("Unhandled runtime error: ", 0), 0u) << status().details;
    EXPECT_EQ(low[0], canary);
    EXPECT_EQ(handleOf(handle).getScdFrameStore().size(), 2u);

    // A frame without channels has no slave 0.
    script->burst = {frameOf({})};
    EXPECT_EQ(readFrames(1), 15);
    EXPECT_EQ(status().details.rfind("Unhandled runtime error: ", 0), 0u) << status().details;
}

TEST_F(FramesDouble, SlaveZeroIsGrayConvertedAndTheLaterChannelsCrcsChecked) {
    select(5);
    slaves(2);
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_GRAY_UPPER_BIT, 3), 0);
    // With 3 as the upper bit, Gray 0110 converts from the top down, each bit XORed with the
    // converted bit above it: 0, 1, 0, 0, which is 0x4.
    script->burst = {frameOf({channelOf(0x6, 8), channelOf(1, 8)}, 0)};
    ASSERT_EQ(readFrames(1), 0);
    EXPECT_EQ(low[0], 0x4u);
    // The bad CRC is on slave 1, while the output words carry slave 0. The read still fails as a
    // whole and writes nothing.
    script->burst = {frameOf({channelOf(0x6, 8), channelOf(1, 8, false)}, 0)};
    EXPECT_EQ(readFrames(1), 15);
    EXPECT_EQ(status().details, "Invalid CRC");
    EXPECT_EQ(low[0], canary);
}

TEST_F(FramesDouble, BurstFailuresAreTranslatedAndLeaveTheStoreEmpty) {
    struct Row {
        std::function<void(const std::string&)> fault;
        int code;
    };
    // Both Timeout types end in 15 although they come from different namespaces, while the two USB
    // errors get different codes, 15 and 8.
    const Row rows[] = {
        {throwOn("readSingleCycleDataFrames", usb::exception::Timeout("t")), 15},
        {throwOn("readSingleCycleDataFrames", biss::exception::FrameRateFail("f")), 17},
        {throwOn("readSingleCycleDataFrames", biss::exception::RegisterAccessFailed("r")), 13},
        {throwOn("readSingleCycleDataFrames", usb::exception::CommunicationFailed("u")), 8},
        {throwOn("readSingleCycleDataFrames", biss::exception::Timeout("b")), 15},
    };
    select(5);
    slaves(1);
    for (const Row& row : rows) {
        burstOf(1);
        // This good read puts a frame in the store, so finding it empty afterwards shows that the
        // failed burst cleared it.
        ASSERT_EQ(readFrames(1), 0);
        script->fault = row.fault;
        EXPECT_EQ(readFrames(1), row.code);
        EXPECT_EQ(status().details, "");
        EXPECT_TRUE(handleOf(handle).getScdFrameStore().empty());
        // Must be taken off before the next row, which starts with a good read.
        script->fault = nullptr;
    }
    // The rate and the channels go untranslated; the store is kept.
    ASSERT_EQ(readFrames(1), 0);
    // The same error type gives 17 when the read itself throws it. From setFrameRate it ends as 15
    // with its text behind the general prefix, and the frame of the good read before it stays.
    script->fault = throwOn("setFrameRate", biss::exception::FrameRateFail("f"));
    EXPECT_EQ(readFrames(1), 15);
    EXPECT_EQ(status().details, "Unhandled runtime error: f");
    EXPECT_EQ(handleOf(handle).getScdFrameStore().size(), 1u);
}

TEST_F(FramesDouble, StoredFramesWithoutTheSlavesChannelAreRangeErrors) {
    select(5);
    slaves(1);
    script->frames = {frameOf({channelOf(5, 8)}, 3)};
    ASSERT_EQ(readScd(handle).code, 0);
    // The second slave is added after the read, so the stored frame has one channel while two
    // slaves are now expected.
    slaves(2);
    uint32_t counter = canary;
    EXPECT_EQ(BISS_GetSCDFrame(handle, 0, high.data(), low.data(), &counter, nullptr), 15);
    // The frame's counter is 3, but nothing is handed out when one slave's channel is missing.
    EXPECT_EQ(counter, canary);
    EXPECT_EQ(BISS_GetSCDFrameEx(handle, 1, 1, high.data(), low.data(), nullptr, nullptr), 15);
    // The same frame with a null output gives 5 instead of 15, so the pointers are checked before
    // the channels.
    EXPECT_EQ(BISS_GetSCDFrame(handle, 0, nullptr, low.data(), nullptr, nullptr), 5);
}

TEST_F(FramesDouble, ContentsPlacedPastSixtyFourBitsReadZero) {
    select(5);
    slaves(1);
    script->frames = {frameOf({channelOf(0xFFFFFFFFFFFFFFFFu, 64)})};
    ASSERT_EQ(readScd(handle).code, 0);
    // The frame was read with a length of 64. Raising the length afterwards puts contents at
    // positions the stored 64-bit value doesn't have.
    ASSERT_EQ(BISS_SetFrameParam(handle, 0, eBISS_FRAME_TOTAL_LENGTH, 100), 0);
    ASSERT_EQ(BISS_WriteMasterParams(handle), 0);
    // Data length 100: the first contents sit above the 64 bits a value holds.
    contentBits(0, {8, 0, 28, 64, 0});
    // Six words for five contents: the last one has to stay canary.
    std::array<uint32_t, 6> values;
    values.fill(canary);
    std::array<uint32_t, 6> highs;
    highs.fill(canary);
    ASSERT_EQ(BISS_GetScdContentEx(handle, 0, highs.data(), values.data()), 0);
    // Contents are laid out from the top of the 100 bits: content 0 takes bits 92 to 99, content 2
    // bits 64 to 91, and content 3 bits 0 to 63. Only content 3 lies within the value and reads
    // all ones; contents of zero length read 0.
    EXPECT_EQ((std::vector<uint32_t>(values.begin(), values.end())),
              (std::vector<uint32_t>{0, 0, 0, 0xFFFFFFFF, 0, canary}));
    EXPECT_EQ(highs[3], 0xFFFFFFFFu);
    EXPECT_EQ(highs[0], 0u);
    values.fill(canary);
    ASSERT_EQ(BISS_GetScdContentEx(handle, 0, nullptr, values.data()), 0);
    EXPECT_EQ(values[3], 0xFFFFFFFFu);

    // From bit 0 upwards: content 0 lies above bit 64 + 28, content 2 from bit 64.
    for (const auto& [index, expected] : {std::pair<uint32_t, uint32_t>{0, 0}, {2, 0}, {3, 0xFFFFFFFF}, {5, canary}}) {
        SCOPED_TRACE(index);
        values.fill(canary);
        // One frame is asked for, so at most one word is written. Index 5 is one past the last
        // content: the call succeeds and leaves the word alone.
        ASSERT_EQ(BISS_GetScdFrameContent(handle, 1, 0, index, values.data()), 0);
        EXPECT_EQ(values[0], expected);
        EXPECT_EQ(values[1], canary);
    }
    values.fill(canary);
    // A count of zero frames also succeeds without writing.
    ASSERT_EQ(BISS_GetScdFrameContent(handle, 0, 0, 0, values.data()), 0);
    EXPECT_EQ(values[0], canary);
}

TEST_F(FramesDouble, ContentsOfASlaveWithoutAChannelAreEmpty) {
    select(5);
    slaves(1);
    script->frames = {frameOf({channelOf(0xABCDEF, 24)})};
    ASSERT_EQ(readScd(handle).code, 0);
    uint32_t values[2] = {canary, canary};
    // Slave 3 has no channel, hence no contents to write, and that counts as success rather than
    // an error.
    EXPECT_EQ(BISS_GetScdContent(handle, 3, values), 0);
    EXPECT_EQ(BISS_GetScdFrameContent(handle, 1, 3, 0, values), 0);
    EXPECT_EQ(BISS_GetScdContent(handle, 0, values), 0);  // no contents
    EXPECT_EQ(values[0], canary);
    EXPECT_EQ(BISS_GetScdContent(handle, 0, nullptr), 5);
    // Calls the C++ method directly to see the exception itself. One frame is stored, so sample
    // index 0 would be the last valid one.
    try {
        (void)handleOf(handle).getScdDataChannelContentsData(0, 1);
        ADD_FAILURE() << "no error";
    } catch (const qarn::InvalidParameter& error) {
        EXPECT_EQ(error.details, "sampleIdx >= current avalible sample count");
    }
}

TEST_F(FramesDouble, SlaveLabelsKeepTheirOrderAndGrowTheList) {
    std::array<char, 16> manufacturer;
    std::array<char, 16> slave;
    std::array<char, 16> third;
    manufacturer.fill('#');
    slave.fill('#');
    third.fill('#');
    // Even a get grows the list: slave 5 makes six entries with empty labels.
    ASSERT_EQ(BISS_GetSlaveLabel(handle, 5, manufacturer.data(), slave.data(), third.data()), 0);
    EXPECT_STREQ(manufacturer.data(), "");
    EXPECT_STREQ(slave.data(), "");
    EXPECT_STREQ(third.data(), "");
    // For an empty label only the terminator is written.
    EXPECT_EQ(manufacturer[1], '#');
    EXPECT_EQ(handleOf(handle).getSlaveInfos().size(), 6u);

    ASSERT_EQ(BISS_SetSlaveLabel(handle, 2, "maker", "sensor", "third"), 0);
    const biss::SlaveInfo& info = handleOf(handle).getSlaveInfos().at(2);
    EXPECT_EQ(info.manufacturerLabel, "maker");
    EXPECT_EQ(info.slaveLabel, "sensor");
    EXPECT_EQ(info.thirdLabel, "third");
    // A null label keeps the stored one, and in the get a null buffer skips that label.
    ASSERT_EQ(BISS_SetSlaveLabel(handle, 2, nullptr, "other", nullptr), 0);
    ASSERT_EQ(BISS_GetSlaveLabel(handle, 2, manufacturer.data(), nullptr, third.data()), 0);
    EXPECT_STREQ(manufacturer.data(), "maker");
    EXPECT_STREQ(third.data(), "third");
    ASSERT_EQ(BISS_GetSlaveLabel(handle, 2, nullptr, slave.data(), nullptr), 0);
    EXPECT_STREQ(slave.data(), "other");

    EXPECT_EQ(BISS_SetSlaveLabel(handle, 8, "m", "s", "t"), 5);
    EXPECT_EQ(status().details, "Invalid slave id");
    EXPECT_EQ(BISS_GetSlaveLabel(handle, 8, manufacturer.data(), slave.data(), third.data()), 5);
    EXPECT_EQ(status().details, "Invalid slave id");
    // The refused calls on slave 8 did not grow the list, unlike the accepted get on slave 5.
    EXPECT_EQ(handleOf(handle).getSlaveInfos().size(), 6u);

    // The whole text comes back: these buffers have no length.
    const std::string longLabel(100000, 'L');
    ASSERT_EQ(BISS_SetSlaveLabel(handle, 7, longLabel.c_str(), nullptr, nullptr), 0);
    // Two characters more than the text: one for the terminator and one as a guard that must still
    // be '#' afterwards.
    std::vector<char> buffer(longLabel.size() + 2, '#');
    ASSERT_EQ(BISS_GetSlaveLabel(handle, 7, buffer.data(), nullptr, nullptr), 0);
    EXPECT_EQ(std::string(buffer.data()), longLabel);
    EXPECT_EQ(buffer.back(), '#');
}

TEST_F(FramesDouble, ContentDescriptionsGrowTheChannelsAndCheckTheirNumbers) {
    char label[16] = "#";
    char second[16] = "#";
    // Reading channel 2, content 3 creates both on the way: three channels, and four contents in
    // the last.
    ASSERT_EQ(BISS_GetScdContentLabels(handle, 2, 3, label, second), 0);
    EXPECT_STREQ(label, "");
    ASSERT_EQ(handleOf(handle).getDataChannels().size(), 3u);
    EXPECT_EQ(handleOf(handle).getDataChannels()[2].contents.size(), 4u);
    EXPECT_EQ(handleOf(handle).getDataChannels()[1].crcPostXor, 0xFFFF);  // a default channel

    ASSERT_EQ(BISS_SetScdContentLabels(handle, 2, 1, "position", "counts"), 0);
    // The null first label leaves "position" in place, so only the second text changes.
    ASSERT_EQ(BISS_SetScdContentLabels(handle, 2, 1, nullptr, "steps"), 0);
    ASSERT_EQ(BISS_GetScdContentLabels(handle, 2, 1, label, second), 0);
    EXPECT_STREQ(label, "position");
    EXPECT_STREQ(second, "steps");
    EXPECT_EQ(handleOf(handle).getDataChannels()[2].contents.size(), 4u);

    // In the last row both numbers are out of range and the message names the channel, so the
    // channel is checked first.
    for (const auto& [channel, index, details] :
         {std::tuple<uint32_t, uint32_t, std::string>{8, 0, "Invalid data channel id"},
          {0, 65536, "Invalid content index"},
          {8, 65536, "Invalid data channel id"}}) {
        uint32_t params[4] = {1, 2, 3, 4};
        EXPECT_EQ(BISS_SetScdContentLabels(handle, channel, index, "l", "s"), 5);
        EXPECT_EQ(status().details, details);
        EXPECT_EQ(BISS_GetScdContentLabels(handle, channel, index, label, second), 5);
        EXPECT_EQ(BISS_SetScdContentParams(handle, channel, index, params), 5);
        EXPECT_EQ(BISS_GetScdContentParams(handle, channel, index, params), 5);
        EXPECT_EQ(status().details, details);
    }
    EXPECT_EQ(handleOf(handle).getDataChannels().size(), 3u);
    // 65535 is the highest index accepted. The list grows to 65536 entries even though both
    // buffers are null.
    ASSERT_EQ(BISS_GetScdContentLabels(handle, 0, 65535, nullptr, nullptr), 0);
    EXPECT_EQ(handleOf(handle).getDataChannels()[0].contents.size(), 65536u);
}

TEST_F(FramesDouble, ContentParamsReadAValueCountFromTheBitLength) {
    struct Case {
        uint32_t flag, bits, count, fourth;
        std::array<uint32_t, 4> read;
    };
    // A stored count of 0 reads as two to the power of the bit length: 12 bits give 4096 and 31
    // give 0x80000000. From 32 bits on the result would not fit and reads 0xFFFFFFFF, while 0 bits
    // read 0. A nonzero count such as 5 comes back unchanged, and a flag of 7 reads 1.
    const Case cases[] = {
        {7, 12, 0, 9, {1, 12, 4096, 9}},
        {0, 40, 0, 0, {0, 40, 0xFFFFFFFF, 0}},
        {1, 31, 0, 0, {1, 31, 0x80000000, 0}},
        {1, 32, 0, 0, {1, 32, 0xFFFFFFFF, 0}},
        {0, 0, 0, 0, {0, 0, 0, 0}},
        {0, 12, 5, 0, {0, 12, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        const uint32_t params[4] = {c.flag, c.bits, c.count, c.fourth};
        ASSERT_EQ(BISS_SetScdContentParams(handle, 1, 0, params), 0);
        std::array<uint32_t, 4> read{};
        ASSERT_EQ(BISS_GetScdContentParams(handle, 1, 0, read.data()), 0);
        EXPECT_EQ(read, c.read);
        // The derived count exists only in the answer; the record keeps the count that was set.
        EXPECT_EQ(handleOf(handle).getDataChannels()[1].contents[0].valueCount, c.count);
    }
    EXPECT_EQ(BISS_SetScdContentParams(handle, 1, 0, nullptr), 5);
    EXPECT_EQ(BISS_GetScdContentParams(handle, 1, 0, nullptr), 5);
}

}  // namespace
