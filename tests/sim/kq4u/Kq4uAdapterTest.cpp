/*
 * Feeds literal OUT packages to the adapter and compares the IN packets it queues, with no USB
 * stack in between. A package is a length byte (two per register pair), three more header bytes,
 * the address/value pairs and four 0xFF bytes; a normal reply adds the status pair 0xF0, so its
 * length byte is the request's plus one. Chip and slaves run on a hand-driven clock, so automatic
 * frames take place only as a test advances it. Streaming needs automatic frames switched on in
 * the chip as well as a multi-cycle request.
 */
#include "sim/kq4u/Kq4uAdapter.h"

#include <gtest/gtest.h>

#include <vector>

#include "Kq4SimTestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using kq4sim_test::ChipOnLine;
using sim::kq4u::Kq4uAdapter;

// The adapter is built on t.chip, so t has to be declared before it.
struct Kq4SimAdapter : ::testing::Test {
  ChipOnLine t;
  Kq4uAdapter adapter{t.chip};

  void send(const Bytes& b) { EXPECT_EQ(adapter.receiveOut(b.data(), b.size()), b.size()); }
  // The packets of one IN transfer: up to and including the first short one.
  Bytes transfer() {
    // A 64-byte packet leaves the transfer open and a shorter one ends it, as for a host reading
    // with a large buffer. Packets queued behind the short one stay for the next call.
    Bytes out;
    while (auto p = adapter.takeInPacket()) {
      out.insert(out.end(), p->begin(), p->end());
      if (p->size() < 64) break;
    }
    return out;
  }
  // Empties the queue and keeps the packet boundaries, for tests where the split itself matters or
  // where nothing may be left.
  std::vector<Bytes> packets() {
    std::vector<Bytes> out;
    while (auto p = adapter.takeInPacket()) out.push_back(*p);
    return out;
  }
};

constexpr std::uint8_t st = 0xF9;  // status after power-on

TEST_F(Kq4SimAdapter, ReadRequestTtlOffAndOnGetsTheStatusPairAdded) {
  send({0x04, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xEB, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(transfer(), (Bytes{0x05, 0x00, 0x15, 0x19, 0xEA, 0x04, 0xEB, 0x40, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  send({0x02, 0x00, 0x15, 0x99, 0xE6, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(transfer(), (Bytes{0x03, 0x00, 0x15, 0x99, 0xE6, 0x04, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  // The TTL flag is bit 7 of byte 3 (0x99 is 0x19 with 0x80 set), and the reply echoes that byte
  // unchanged.
  EXPECT_TRUE(adapter.lastFlags().ttl);
  EXPECT_TRUE(adapter.lastFlags().byte2Bit0);
}

TEST_F(Kq4SimAdapter, ReadOfOnlyTheStatusIsAnEmptyRequest) {
  send({0x00, 0x00, 0x15, 0x19, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(transfer(), (Bytes{0x01, 0x00, 0x15, 0x19, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Kq4SimAdapter, WriteRequestAnswersPairsPlusOne) {
  send({0x04, 0x00, 0x25, 0x19, 0xE6, 0x03, 0xE8, 0x10, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(transfer(), (Bytes{0x05, 0x00, 0x25, 0x19, 0xE6, 0x03, 0xE8, 0x10, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(t.chip.field("FREQS"), 3u);
  EXPECT_EQ(t.chip.field("FREQAGS"), 0x10u);
  // A read-only register keeps its value and says so in the reply.
  send({0x02, 0x00, 0x25, 0x99, 0xEA, 0x77, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(transfer(), (Bytes{0x03, 0x00, 0x25, 0x99, 0xEA, 0x04, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(Kq4SimAdapter, ResetAndReconnectPackagesGetNoReply) {
  // The reply to this write is not fetched, which gives the first reset something to drop. FREQS 3
  // likewise lets the second reset show by its return to 4.
  send({0x02, 0x00, 0x25, 0x19, 0xE6, 0x03, 0xFF, 0xFF, 0xFF, 0xFF});
  send({0x00, 0x00, 0x15, 0x79, 0xFF, 0xFF, 0xFF, 0xFF});  // first reset: pending data dropped
  EXPECT_TRUE(packets().empty());
  send({0x00, 0x00, 0x15, 0x59, 0xFF, 0xFF, 0xFF, 0xFF});  // second reset: chip to power-on
  EXPECT_EQ(t.chip.field("FREQS"), 4u);
  send({0x00, 0x00, 0x15, 0xB9, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_TRUE(packets().empty());
  ASSERT_EQ(adapter.outPackages().size(), 4u);
  EXPECT_EQ(adapter.outPackages()[1].kind, sim::kq4u::PackageKind::firstReset);
  EXPECT_EQ(adapter.outPackages()[2].kind, sim::kq4u::PackageKind::secondReset);
  EXPECT_EQ(adapter.outPackages()[3].kind, sim::kq4u::PackageKind::reconnect);
}

TEST_F(Kq4SimAdapter, TwentyFiveRegisterReplySpansOneShortPacket) {
  Bytes request{48, 0x00, 0x15, 0x19};
  for (int a = 0x80; a < 0x98; ++a) {
    request.push_back(static_cast<std::uint8_t>(a));
    request.push_back(0);
  }
  // The request has 24 pairs. With the status pair the reply takes 4 + 2 * 25 + 4 = 58 bytes and
  // still fits one packet.
  request.insert(request.end(), 4, 0xFF);
  send(request);
  const auto p = packets();
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].size(), 58u);  // 25 pairs
  EXPECT_EQ(p[0][0], 49);
}

TEST_F(Kq4SimAdapter, BrokenOutDataIsDroppedAndTheNextPackageServed) {
  send({0x13, 0x22, 0x00});  // no header
  send({0x02, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0x00});  // bad end marker
  EXPECT_TRUE(packets().empty());
  // Neither broken piece may be joined to this package: its reply has the normal 4 + 2 * 2 + 4 =
  // 12 bytes.
  send({0x02, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(transfer().size(), 12u);
  EXPECT_GT(adapter.rejectedOutBytes(), 0u);
}

TEST_F(Kq4SimAdapter, OutPackageOverTwoFullPacketsIsJoined) {
  Bytes request{80, 0x00, 0x15, 0x19};
  for (int i = 0; i < 40; ++i) {
    request.push_back(static_cast<std::uint8_t>(0x80 + i));
    request.push_back(0);
  }
  request.insert(request.end(), 4, 0xFF);  // 88 bytes: 64 + 24
  // A full 64-byte packet does not end the package, so the adapter has to keep it until the
  // remaining 24 bytes arrive. The reply holds 41 pairs, 90 bytes.
  EXPECT_EQ(adapter.receiveOut(request.data(), 64), 64u);
  EXPECT_EQ(adapter.receiveOut(request.data() + 64, 24), 24u);
  EXPECT_EQ(transfer().size(), 2u * 41 + 8);
}

TEST_F(Kq4SimAdapter, FaultsOnTheNextReply) {
  const Bytes read{0x02, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  const Bytes answer{0x03, 0x00, 0x15, 0x19, 0xEA, 0x04, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF};

  adapter.dropReplies(1);
  send(read);
  EXPECT_TRUE(packets().empty());

  // The numbers are offsets into the reply, not lengths: cuts at 1 and 7 turn 12 bytes into pieces
  // of 1, 6 and 5.
  adapter.splitNextReply({1, 7});
  send(read);
  const auto split = packets();
  ASSERT_EQ(split.size(), 3u);
  EXPECT_EQ(split[0], (Bytes{0x03}));
  EXPECT_EQ(split[1], (Bytes{0x00, 0x15, 0x19, 0xEA, 0x04, 0xF0}));
  EXPECT_EQ(split[2], (Bytes{st, 0xFF, 0xFF, 0xFF, 0xFF}));

  const Bytes foreign{0x01, 0x00, 0x25, 0x19, 0xF0, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
  // Both packages arrive in one transfer, so the foreign one must not end with a short packet of
  // its own.
  adapter.injectBeforeNextReply(foreign);
  send(read);
  Bytes expected = foreign;
  expected.insert(expected.end(), answer.begin(), answer.end());
  EXPECT_EQ(transfer(), expected);

  adapter.corruptNextEndMarker();
  send(read);
  EXPECT_EQ(transfer(), (Bytes{0x03, 0x00, 0x15, 0x19, 0xEA, 0x04, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFE}));

  // Five of the ten bytes are taken and get no reply. The next request is answered normally, so
  // the remnant must not be put in front of it.
  adapter.shortenNextOut(5);
  EXPECT_EQ(adapter.receiveOut(read.data(), read.size()), 5u);
  EXPECT_TRUE(packets().empty());
  send(read);
  EXPECT_EQ(transfer(), answer);
}

TEST_F(Kq4SimAdapter, UnplugCutsThePackageAndCallsBack) {
  bool gone = false;
  // The limit counts IN bytes: the 12-byte reply stops after 5, the callback runs and no further
  // packet comes.
  adapter.unplugAfterInBytes(5, [&] { gone = true; });
  send({0x02, 0x00, 0x15, 0x19, 0xEA, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  EXPECT_EQ(transfer(), (Bytes{0x03, 0x00, 0x15, 0x19, 0xEA}));
  EXPECT_TRUE(gone);
  EXPECT_FALSE(adapter.takeInPacket());
}

// Multi-cycle request for 0x00..0x03 padded to a 32-byte reply: 3 listed
// addresses plus 0xF0 gives 20 bytes, padded by 6 registers.
Bytes multiCycleRequest() {
  // The reply to this request has a longer header: 4 bytes, a 4-byte frame counter, 10 pairs and
  // the end marker make 32 bytes, so two packages fill a packet exactly.
  Bytes r{18, 0x00, 0x97, 0x19};
  for (int a = 0; a < 9; ++a) {
    r.push_back(static_cast<std::uint8_t>(a));
    r.push_back(0);
  }
  r.insert(r.end(), 4, 0xFF);
  return r;
}

TEST_F(Kq4SimAdapter, MultiCycleStreamsOnePackagePerAutomaticFrame) {
  t.chip.write(0xE8, 99);  // 10 kHz
  send({0x02, 0x00, 0x25, 0x19, 0xF4, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});  // AGS := 1
  transfer();
  t.chain.slave(0).setPosition(0x42);
  send(multiCycleRequest());
  // At 10 kHz this is 32 periods and a half, which keeps the count away from a frame boundary.
  t.clock.advanceMs(3.25);  // 32 more frames
  Bytes stream;
  while (auto p = adapter.takeInPacket()) {
    EXPECT_EQ(p->size(), 64u);  // a running stream sends full packets only
    stream.insert(stream.end(), p->begin(), p->end());
  }
  ASSERT_EQ(stream.size(), 1024u + 32u * 32u);
  EXPECT_EQ(Bytes(stream.begin(), stream.begin() + 1024), Bytes(1024, 0));  // stale blocks
  std::uint32_t expectedWord = 0;  // streamed frames are numbered from 0
  for (std::size_t at = 1024; at < stream.size(); at += 32) {
    const Bytes pkg(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at) + 32);
    EXPECT_EQ(pkg[0], 19);    // 10 pairs
    EXPECT_EQ(pkg[2], 0x96 | 0x01);
    const std::uint32_t word = (pkg[4] << 24) | (pkg[5] << 16) | (pkg[6] << 8) | pkg[7];
    EXPECT_EQ(word, expectedWord++);  // the frame counter
    EXPECT_EQ(pkg[8], 0x00);
    // The position sits above the two bits nE and nW, both 1 here: 0x42 << 2 | 3 is 0x10B, so
    // register 0x00 holds 0x0B.
    EXPECT_EQ(pkg[9], ((0x42 << 2) | 3) & 0xFF);
    EXPECT_EQ(pkg[26], 0xF0);
    EXPECT_EQ(Bytes(pkg.end() - 4, pkg.end()), Bytes(4, 0xFF));
  }
  // AGS := 0 ends the stream; the reply follows what was still due.
  t.clock.advanceMs(0.25);
  send({0x02, 0x00, 0x25, 0x19, 0xF4, 0x00, 0xFF, 0xFF, 0xFF, 0xFF});
  const auto rest = packets();
  ASSERT_FALSE(rest.empty());
  EXPECT_EQ(rest.back(), (Bytes{0x03, 0x00, 0x25, 0x19, 0xF4, 0x00, 0xF0, st, 0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_FALSE(adapter.streaming());
}

// The long-header words of the stream packages taken after `frames` more automatic frames.
std::vector<std::uint32_t> streamWords(Kq4SimAdapter& a, double milliseconds) {
  a.t.clock.advanceMs(milliseconds);
  Bytes stream;
  while (auto p = a.adapter.takeInPacket()) stream.insert(stream.end(), p->begin(), p->end());
  std::vector<std::uint32_t> words;
  // Skips the 1024 stale bytes that open a stream; the counter is in bytes 4 to 7 of each package,
  // high byte first.
  for (std::size_t at = 1024; at + 32 <= stream.size(); at += 32) {
    words.push_back(static_cast<std::uint32_t>(stream[at + 4] << 24 | stream[at + 5] << 16 | stream[at + 6] << 8 |
                                               stream[at + 7]));
  }
  return words;
}

TEST_F(Kq4SimAdapter, StreamFrameNumbersStartWhereChosenAndLoseOneWhereAsked) {
  t.chip.write(0xE8, 99);  // 10 kHz
  t.frame();               // single frames take no number
  send({0x02, 0x00, 0x25, 0x19, 0xF4, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
  transfer();
  t.clock.advanceMs(1);  // frames before the request take none either
  t.chip.setNextStreamFrame(0xFFFFFFFE);
  // The number after the third streamed frame is left out: 0xFFFFFFFE, 0xFFFFFFFF and 0 are
  // followed by 2. The counter wraps at 32 bits on the way.
  t.chip.loseStreamFrameAfter(3);
  send(multiCycleRequest());
  // Six and a half periods give six packages, an even number, so none waits for a full packet and
  // the last word matches the chip's counter.
  const std::vector<std::uint32_t> words = streamWords(*this, 0.65);
  ASSERT_GE(words.size(), 6u);
  EXPECT_EQ(std::vector<std::uint32_t>(words.begin(), words.begin() + 6),
            (std::vector<std::uint32_t>{0xFFFFFFFE, 0xFFFFFFFF, 0, 2, 3, 4}));
  EXPECT_EQ(t.chip.frameCounter(), words.back());
}

TEST_F(Kq4SimAdapter, WithoutAnAnswerFramesReportNoSlaveAndTheSlavesSeeNone) {
  t.chip.setNoAnswer(true);
  const auto before = t.chain.frameCount();
  t.frame();
  EXPECT_EQ(t.chain.frameCount(), before);
  // The bit is active low: 0 reports the delay error, and it returns to 1 once a slave answers
  // again.
  EXPECT_EQ(t.chip.read(0xF0) & 0x20, 0);  // nDELAYERR
  EXPECT_EQ(t.chip.read(0xF8), 0);         // no line level
  t.chip.setNoAnswer(false);
  t.frame();
  EXPECT_EQ(t.chip.read(0xF0) & 0x20, 0x20);
}

TEST_F(Kq4SimAdapter, MultiCycleWithoutAutomaticFramesSendsNothing) {
  // Automatic frames were never switched on, so not even the stale blocks that open a stream are
  // sent.
  send(multiCycleRequest());
  t.clock.advanceMs(10);
  EXPECT_TRUE(packets().empty());
}

}  // namespace
