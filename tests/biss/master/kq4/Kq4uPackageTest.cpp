/*
 * Fixes the byte format of the adapter packages, using only byte vectors in memory. A package is a
 * header of 4 or 8 bytes, address and value pairs, and a marker of four 0xFF bytes. The tests go
 * from header bits and request building to reply layout and the search for broken data, then to
 * the planning of multi-cycle requests, whose reply size feeds the transfer plan. The last group
 * parses whole receive blocks assembled by hand.
 */
#include "biss/master/kq4/Kq4uPackage.h"

#include "foundation/CommunicationInterfaceException.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace biss::master::controller::kq4u_usb_controller;
using Bytes = std::vector<unsigned char>;

// TTL appears as bit 7 of byte3, so 0x19 becomes 0x99; the two resets ignore it and keep 0x79 and
// 0x59. The upper half of byte2 is the mode that modeNibble() returns: 1, 2 or 9.
struct HeaderCase {
    PackageKind kind;
    bool ttl;
    unsigned char byte2;
    unsigned char byte3;
};

// Header bytes with the flags as after construction, TTL off and on.
constexpr HeaderCase HEADER_CASES[] = {
    {PackageKind::ReadRequest, false, 0x15, 0x19},       {PackageKind::ReadRequest, true, 0x15, 0x99},
    {PackageKind::WriteRequest, false, 0x25, 0x19},      {PackageKind::WriteRequest, true, 0x25, 0x99},
    {PackageKind::MultiCycleRequest, false, 0x97, 0x19}, {PackageKind::MultiCycleRequest, true, 0x97, 0x99},
    {PackageKind::FirstReset, false, 0x15, 0x79},        {PackageKind::FirstReset, true, 0x15, 0x79},
    {PackageKind::SecondReset, false, 0x15, 0x59},       {PackageKind::SecondReset, true, 0x15, 0x59},
    {PackageKind::Reconnect, false, 0x15, 0x39},         {PackageKind::Reconnect, true, 0x15, 0xB9},
};

TEST(Kq4uPackage, HeaderBytesOfEveryKindWithTtlOffAndOn) {
    for (HeaderCase const& c : HEADER_CASES) {
        ControlFlags flags;
        flags.ttlEnabled = c.ttl;
        SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(c.kind) << " ttl " << c.ttl);
        EXPECT_EQ(headerByte2(c.kind, flags), c.byte2);
        EXPECT_EQ(headerByte3(c.kind, flags), c.byte3);
    }
}

TEST(Kq4uPackage, ClearedAdapterFlagsLeaveTheirBits) {
    // With every flag off, bit 0 of byte 2 and bits 4 and 3 of byte 3 drop out (0x15 to 0x14, 0x19
    // to 0x01); what remains does not depend on the flags.
    ControlFlags flags{false, false, false, false};
    EXPECT_EQ(headerByte2(PackageKind::ReadRequest, flags), 0x14);
    EXPECT_EQ(headerByte3(PackageKind::ReadRequest, flags), 0x01);
    EXPECT_EQ(headerByte2(PackageKind::MultiCycleRequest, flags), 0x96);
}

TEST(Kq4uPackage, ReadRequestBytes) {
    // Byte 0 of a request is the payload length, 2 pairs x 2 bytes = 4. Replies carry the length
    // minus one instead, which is why layoutOf() below turns 0x03 into 4.
    Bytes const package = buildOutPackage(PackageKind::ReadRequest, ControlFlags{}, {{0x10, 0}, {0xE6, 0}});
    EXPECT_EQ(package, (Bytes{0x04, 0x00, 0x15, 0x19, 0x10, 0x00, 0xE6, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Kq4uPackage, PackagesWithoutPairsAreEightBytes) {
    ControlFlags ttl;
    ttl.ttlEnabled = true;
    EXPECT_EQ(buildOutPackage(PackageKind::Reconnect, ttl, {}),
              (Bytes{0x00, 0x00, 0x15, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(buildOutPackage(PackageKind::FirstReset, ttl, {}),
              (Bytes{0x00, 0x00, 0x15, 0x79, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Kq4uPackage, LayoutOfShortAndExtendedHeaders) {
    Bytes const shortHeader{0x03, 0x00, 0x15, 0x00};
    PackageLayout const s = layoutOf(shortHeader.data());
    EXPECT_EQ(s.payloadLength, 4u);
    EXPECT_EQ(s.headerLength, 4u);
    EXPECT_EQ(s.endMarkerOffset, 8u);
    EXPECT_EQ(s.size, 12u);

    // 0x13 = 19 means 20 payload bytes, so behind the 8-byte header the marker starts at 28. Bytes
    // 4 to 7 form the extra word, highest byte first.
    Bytes const longHeader{0x13, 0x00, 0x97, 0x00, 0x12, 0x34, 0x56, 0x78};
    PackageLayout const l = layoutOf(longHeader.data());
    EXPECT_EQ(l.headerLength, 8u);
    EXPECT_EQ(l.endMarkerOffset, 28u);
    EXPECT_EQ(l.size, 32u);
    EXPECT_EQ(extendedHeaderWord(longHeader.data()), 0x12345678u);
    EXPECT_EQ(modeNibble(longHeader.data()), 9);
}

TEST(Kq4uPackage, EndMarkerNeverLooksPastTheData) {
    // All bytes are 0xFF, so a false result can come only from the bounds: a marker at offset 2
    // would need six bytes, and offset 9 lies past the data altogether.
    Bytes const d{0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_TRUE(hasEndMarkerAt(d.data(), 5, 1));
    EXPECT_FALSE(hasEndMarkerAt(d.data(), 4, 1));
    EXPECT_FALSE(hasEndMarkerAt(d.data(), 5, 2));
    EXPECT_FALSE(hasEndMarkerAt(d.data(), 5, 9));
}

struct BrokenCase {
    char const* what;
    Bytes data;
    // Bytes to drop from the front; 0 means keep them, as the package is intact or may still be
    // completed.
    std::size_t expected;
};

// One-pair reply: 01 00 1x xx | F0 vv | FF FF FF FF = 10 bytes.
std::vector<BrokenCase> brokenCases() {
    // An intact reply is recognised at the marker offset its header gives, not at the first 0xFF
    // run: a status of FF starts that run one byte early. A first byte of 0x21 announces 34 + 8 =
    // 42 bytes, so six bytes without a marker wait, whereas 11 bytes for a 10-byte package are
    // dropped whole. Otherwise garbage goes up to and including the next marker, 5 + 4 = 9, unless
    // a whole reply stands behind it, which must stay.
    return {
        {"three bytes are always kept", {0x55, 0x55, 0x55}, 0},
        {"intact package", {0x01, 0x00, 0x15, 0x19, 0xF0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"intact package followed by more", {0x01, 0x00, 0x15, 0x19, 0xF0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00},
         0},
        {"package still arriving", {0x01, 0x00, 0x15, 0x19, 0xF0}, 0},
        {"status value FF before the marker", {0x01, 0x00, 0x15, 0x19, 0xF0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0},
        {"garbage up to a foreign marker",
         {0x07, 0x00, 0x15, 0x19, 0xAA, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x15}, 9},
        {"no marker, whole length present", {0x01, 0x00, 0x15, 0x19, 0xF0, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00}, 11},
        {"no marker, shorter than the package", {0x21, 0x00, 0x15, 0x19, 0x00, 0x00}, 0},
        {"marker at the wrong place", {0x01, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 8},
        {"garbage before a whole reply: only the garbage goes",
         {0x40, 0x13, 0x77, 0x01, 0x00, 0x15, 0x19, 0xF0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF}, 3},
        {"garbage before a reply still arriving", {0x40, 0x13, 0x77, 0x01, 0x00, 0x15, 0x19, 0xF0}, 0},
    };
}

TEST(Kq4uPackage, FirstUncompletedPackageSize) {
    for (BrokenCase const& c : brokenCases()) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(firstUncompletedPackageSize(c.data.data(), c.data.size()), c.expected);
    }
}

TEST(Kq4uPackage, MultiCycleReplyOfThreeAddressesIsPaddedToThirtyTwoBytes) {
    // Each reply also carries the status register, so three addresses make w = 4 pairs and 2 x 4 +
    // 12 = 20 bytes. Padding to 32 leaves (32 - 20) / 2 = 6 pairs to fill.
    MultiCycleRequest const plan = planMultiCycleRequest({0xF1, 0x00, 0x01});
    EXPECT_EQ(plan.replyPairs, 10u);  // w = 4, padded by f = 6
    EXPECT_EQ(plan.replySize, 32u);
    // F1 stays in front; the fill closes the run from 0x02 on.
    EXPECT_EQ(plan.requestAddresses, (Bytes{0xF1, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));

    MultiCycleTransfers const transfers = planMultiCycleTransfers(plan.replySize, 20, 0.001, 50);
    EXPECT_EQ(transfers.repliesPerBlock, 16u);
    EXPECT_EQ(transfers.reads, 2u);
    EXPECT_EQ(transfers.blockSize, 16u * 32u * 2u + 1536u);
    EXPECT_EQ(transfers.transferTimeoutMs, 166u);  // 50 + 16 x 1 ms + 100
}

TEST(Kq4uPackage, MultiCycleFillGoesIntoGapsAndSkipsTheStatusRegister) {
    // Gaps before listed addresses are filled while budget remains.
    MultiCycleRequest const gaps = planMultiCycleRequest({0x00, 0x04});
    EXPECT_EQ(gaps.replySize, 32u);  // w = 3 -> 18 bytes, f = 7
    EXPECT_EQ(gaps.requestAddresses, (Bytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));

    // A lone high address: the fill runs from 0 up to it.
    MultiCycleRequest const lone = planMultiCycleRequest({0xEE});
    // w = 2 gives 16 bytes, already a power of two, yet the reply is padded to 32; that leaves 8
    // fills.
    EXPECT_EQ(lone.requestAddresses, (Bytes{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xEE}));

    // The fill after the list steps over 0xF0; a listed 0xEF moves the counter past it too.
    std::vector<unsigned char> upToEe(0xEF);
    for (std::size_t i = 0; i < upToEe.size(); ++i) {
        upToEe[i] = static_cast<unsigned char>(i);
    }
    MultiCycleRequest const trailing = planMultiCycleRequest(upToEe);
    EXPECT_EQ(trailing.replySize, 512u);  // w = 240 -> 492 bytes, f = 10
    EXPECT_EQ(Bytes(trailing.requestAddresses.begin() + 0xEF, trailing.requestAddresses.end()),
              (Bytes{0xEF, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9}));
    upToEe.push_back(0xEF);
    MultiCycleRequest const listedEf = planMultiCycleRequest(upToEe);
    EXPECT_EQ(Bytes(listedEf.requestAddresses.begin() + 0xF0, listedEf.requestAddresses.end()),
              (Bytes{0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9}));

    // An empty list still gets its reply of the status register, padded.
    MultiCycleRequest const empty = planMultiCycleRequest({});
    EXPECT_EQ(empty.replySize, 32u);
    EXPECT_EQ(empty.replyPairs, 10u);
    EXPECT_EQ(empty.requestAddresses.size(), 9u);
}

TEST(Kq4uPackage, MultiCycleReplyPaddingSteps) {
    // The cases sit on both sides of each step: 9 addresses give exactly 32 bytes and stay, 10
    // give 34 and go to 64. Above 512 there is no padding, so 250 addresses keep their 514.
    struct Case {
        std::size_t addresses;
        std::size_t size;
    };
    // P = 2 (n + 1) + 12 before padding.
    for (Case c : {Case{1, 32}, Case{9, 32}, Case{10, 64}, Case{25, 64}, Case{26, 128}, Case{57, 128},
                   Case{58, 256}, Case{121, 256}, Case{122, 512}, Case{249, 512}, Case{250, 514}}) {
        std::vector<unsigned char> addresses(c.addresses);
        for (std::size_t i = 0; i < c.addresses; ++i) {
            // Leaves out the status register, which the planner adds itself; from there on
            // addresses move up by one, so 250 entries end at 0xFA.
            addresses[i] = static_cast<unsigned char>(i < STATUS_REGISTER ? i : i + 1);
        }
        MultiCycleRequest const plan = planMultiCycleRequest(addresses);
        SCOPED_TRACE(c.addresses);
        EXPECT_EQ(plan.replySize, c.size);
        // 12 = 8 header bytes + 4 marker bytes. The status register is in the reply but not among
        // the requested addresses, hence the + 1 below.
        EXPECT_EQ(2 * plan.replyPairs + 12, plan.replySize);
        EXPECT_EQ(plan.requestAddresses.size() + 1, plan.replyPairs);
    }
}

}  // namespace

namespace {

using namespace biss::master::controller::kq4u_usb_controller;
using Bytes = std::vector<unsigned char>;

// One burst reply with the pairs (F0, status) and (F1, valid) and frame counter `frame`.
Bytes burstReply(unsigned char frame, unsigned char status) {
    // 0x03 announces four payload bytes, two pairs. Bytes 4 to 7 hold the extra word, so frame 7
    // reads as 0x107.
    return {0x03, 0x00, 0x97, 0x19, 0x00, 0x00, 0x01, frame, 0xF0, status, 0xF1, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF};
}

Bytes burstBlock(std::vector<Bytes> const& parts) {
    Bytes block(MULTI_CYCLE_SKIPPED_BYTES, 0x00);
    for (Bytes const& part : parts) {
        block.insert(block.end(), part.begin(), part.end());
    }
    return block;
}

TEST(Kq4uMultiCycleBlock, RepliesBehindTheAdaptersFirstKilobyteInArrivalOrder) {
    Bytes const block = burstBlock({burstReply(7, 0x81), burstReply(8, 0xC1)});
    // The last two arguments are the pairs per reply and the highest number of maps to return; a
    // limit of 1 below stops after the first reply.
    auto const maps = parseMultiCycleBlock(block.data(), block.size(), 2, 2);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].extraWord, 0x107u);
    EXPECT_EQ(maps[1].extraWord, 0x108u);
    EXPECT_EQ(maps[0].getRegisterValue(0xF0), 0x81);
    EXPECT_EQ(maps[1].getRegisterValue(0xF0), 0xC1);
    EXPECT_EQ(maps[1].getRegisterValue(0xF1), 0x0A);
    EXPECT_EQ(parseMultiCycleBlock(block.data(), block.size(), 2, 1).size(), 1u);
}

TEST(Kq4uMultiCycleBlock, BrokenAndForeignPackagesAreSkipped) {
    Bytes const foreign{0x01, 0x00, 0x15, 0x19, 0xF0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes const otherSize{0x01, 0x00, 0x97, 0x19, 0x00, 0x00, 0x00, 0x01, 0xF0, 0x81, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes const broken{0x22, 0x5A, 0x31, 0xFF, 0xFF, 0xFF, 0xFF};
    // foreign has mode 1 and otherSize has only one pair, so neither matches the burst; finding
    // fewer replies than the five asked for is not an error here.
    Bytes const block = burstBlock({broken, burstReply(1, 0x81), foreign, otherSize, burstReply(2, 0x81)});
    auto const maps = parseMultiCycleBlock(block.data(), block.size(), 2, 5);
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[0].extraWord & 0xFF, 1u);
    EXPECT_EQ(maps[1].extraWord & 0xFF, 2u);
}

TEST(Kq4uMultiCycleBlock, AMatchingReplyCutShortOrWithoutItsMarkerFails) {
    Bytes reply = burstReply(1, 0x81);
    Bytes const cut = burstBlock({Bytes(reply.begin(), reply.end() - 2)});
    EXPECT_THROW(parseMultiCycleBlock(cut.data(), cut.size(), 2, 1), biss::exception::CommunicationFailed);
    // Behind a good reply (a broken front package would be dropped as such).
    reply[13] = 0x00;
    Bytes const marker = burstBlock({burstReply(0, 0x81), reply});
    try {
        parseMultiCycleBlock(marker.data(), marker.size(), 2, 2);
        ADD_FAILURE() << "accepted";
    } catch (biss::exception::CommunicationFailed const& e) {
        EXPECT_STREQ(e.what(), "adapter communication error: frame end incorrect");
    }
}

TEST(Kq4uMultiCycleBlock, NothingBeyondTheFirstKilobyteGivesNoMaps) {
    Bytes const block(MULTI_CYCLE_SKIPPED_BYTES, 0x00);
    EXPECT_TRUE(parseMultiCycleBlock(block.data(), block.size(), 2, 3).empty());
    // 100 is less than the skipped part, so a plain size minus skip would wrap to a huge remainder
    // in unsigned arithmetic.
    EXPECT_TRUE(parseMultiCycleBlock(block.data(), 100, 2, 3).empty());
}

}  // namespace
