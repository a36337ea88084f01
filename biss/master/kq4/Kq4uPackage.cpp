/*
 * Builds the packages sent to the adapter, measures and decodes those it returns, and plans
 * multi-cycle bursts, keeping no state between calls. The sizes that layoutOf derives from the
 * header drive the end-marker checks, the decoding and the search for the next whole package. For
 * a burst, the reply size from planMultiCycleRequest feeds planMultiCycleTransfers, and its pair
 * count lets parseMultiCycleBlock recognise the replies.
 */
#include "biss/master/kq4/Kq4uPackage.h"

#include "foundation/CommunicationInterfaceException.h"

#include <algorithm>
#include <cmath>

namespace biss::master::controller::kq4u_usb_controller {

namespace {

// What each package kind sets in header bytes 2 and 3 besides the adapter flags.
struct KindBits {
    PackageKind kind;
    BissControlMode mode;
    bool extendedReply;  // byte 2 bit 1
    bool byte3Bit6;
    bool byte3Bit5;
    bool carriesTtl;  // byte 3 bit 7 follows the TTL flag
};

constexpr std::array<KindBits, 6> KIND_BITS{{
    {PackageKind::ReadRequest, BissControlMode::Read, false, false, false, true},
    {PackageKind::WriteRequest, BissControlMode::Write, false, false, false, true},
    {PackageKind::MultiCycleRequest, BissControlMode::MultiCycleRead, true, false, false, true},
    {PackageKind::FirstReset, BissControlMode::Read, false, true, true, false},
    {PackageKind::SecondReset, BissControlMode::Read, false, true, false, false},
    {PackageKind::Reconnect, BissControlMode::Read, false, false, true, true},
}};

// The table is in enum order.
constexpr KindBits const& bitsOf(PackageKind kind) { return KIND_BITS[static_cast<std::size_t>(kind)]; }

// bitsOf indexes the table without a range check, so swapping rows or enumerators must fail the
// build. The loop only visits existing rows: a kind appended to the enum needs its own row here as
// well.
constexpr bool tableInEnumOrder() {
    for (std::size_t i = 0; i < KIND_BITS.size(); ++i) {
        if (static_cast<std::size_t>(KIND_BITS[i].kind) != i) {
            return false;
        }
    }
    return true;
}
static_assert(tableInEnumOrder());

constexpr unsigned char bit(bool set, unsigned int position) {
    return static_cast<unsigned char>(set ? 1u << position : 0u);
}

// Must stay ascending, because the planner takes the first size that fits. Each divides the
// 512-byte block evenly, from 16 replies of 32 bytes to one of 512.
constexpr std::size_t PADDED_REPLY_SIZES[] = {32, 64, 128, 256, 512};

// Short header, one payload byte, end marker.
constexpr std::size_t MIN_PACKAGE_SIZE = SHORT_HEADER_SIZE + 1 + END_MARKER_SIZE;

}  // namespace

unsigned char headerByte2(PackageKind kind, ControlFlags const& flags) {
    KindBits const& k = bitsOf(kind);
    // A read request with the default flags gives 0x10 | 0x04 | 0x01 = 0x15; a multi-cycle request
    // gives 0x97.
    return static_cast<unsigned char>(static_cast<unsigned int>(k.mode) << 4 | 0x04u | bit(k.extendedReply, 1) |
                                      bit(flags.byte2Bit0, 0));
}

unsigned char headerByte3(PackageKind kind, ControlFlags const& flags) {
    KindBits const& k = bitsOf(kind);
    // With the default flags a read request gives 0x19, or 0x99 once TTL is enabled. The first
    // reset gives 0x79 whatever the TTL flag says.
    return static_cast<unsigned char>(bit(k.carriesTtl && flags.ttlEnabled, 7) | bit(k.byte3Bit6, 6) |
                                      bit(k.byte3Bit5, 5) | bit(flags.byte3Bit4, 4) | bit(flags.byte3Bit3, 3) |
                                      0x01u);
}

std::vector<unsigned char> buildOutPackage(PackageKind kind, ControlFlags const& flags,
                                           std::vector<RegisterPair> const& pairs) {
    // Byte 0 is the payload byte count itself, 6 for three pairs, whereas layoutOf adds one to
    // byte 0 of an IN package. One byte can express at most 127 pairs, so the caller has to split
    // longer lists.
    std::vector<unsigned char> package;
    package.reserve(SHORT_HEADER_SIZE + 2 * pairs.size() + END_MARKER_SIZE);
    package.push_back(static_cast<unsigned char>(2 * pairs.size()));
    package.push_back(0);
    package.push_back(headerByte2(kind, flags));
    package.push_back(headerByte3(kind, flags));
    for (auto const& [address, value] : pairs) {
        package.push_back(address);
        package.push_back(value);
    }
    package.insert(package.end(), END_MARKER_SIZE, END_MARKER_BYTE);
    return package;
}

unsigned char modeNibble(unsigned char const* d) { return static_cast<unsigned char>(d[2] >> 4); }

bool hasExtendedHeader(unsigned char const* d) { return (d[2] & 0x02u) != 0; }

PackageLayout layoutOf(unsigned char const* d) {
    PackageLayout layout{};
    // With d[0] = 5 and a short header, the payload is 6 bytes, the end marker starts at 10 and
    // the package takes 14 bytes; a long header makes that 14 and 18.
    layout.payloadLength = static_cast<std::size_t>(d[0]) + 1;
    layout.headerLength = hasExtendedHeader(d) ? LONG_HEADER_SIZE : SHORT_HEADER_SIZE;
    layout.endMarkerOffset = layout.headerLength + layout.payloadLength;
    layout.size = layout.endMarkerOffset + END_MARKER_SIZE;
    return layout;
}

bool hasEndMarkerAt(unsigned char const* d, std::size_t m, std::size_t offset) {
    // Testing offset > m first keeps the unsigned subtraction from wrapping around.
    if (offset > m || m - offset < END_MARKER_SIZE) {
        return false;
    }
    return std::all_of(d + offset, d + offset + END_MARKER_SIZE, [](unsigned char b) { return b == END_MARKER_BYTE; });
}

std::uint32_t extendedHeaderWord(unsigned char const* d) {
    return static_cast<std::uint32_t>(d[4]) << 24 | static_cast<std::uint32_t>(d[5]) << 16 |
           static_cast<std::uint32_t>(d[6]) << 8 | static_cast<std::uint32_t>(d[7]);
}

void decodePackage(unsigned char const* d, PackageLayout const& layout,
                   chip::RegisterMap<unsigned char, unsigned char>& registers) {
    if (layout.headerLength == LONG_HEADER_SIZE) {
        registers.extraWord = extendedHeaderWord(d);
    }
    unsigned char const* pair = d + layout.headerLength;
    // Halving the length ignores an odd last payload byte, so pair[1] never reads into the end
    // marker.
    for (std::size_t i = 0; i < layout.payloadLength / 2; ++i, pair += 2) {
        registers.registers.emplace(pair[0], pair[1]);
    }
}

std::size_t firstUncompletedPackageSize(unsigned char const* d, std::size_t m) {
    if (m <= 3) {
        return 0;
    }
    PackageLayout const layout = layoutOf(d);
    // Index of the last 0xFF of the first run of at least four.
    std::size_t runEnd = 0;
    bool found = false;
    for (std::size_t i = 0; i < m && !found;) {
        if (d[i] != END_MARKER_BYTE) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < m && d[j] == END_MARKER_BYTE) {
            ++j;
        }
        if (j - i >= END_MARKER_SIZE) {
            runEnd = j - 1;
            found = true;
        }
        i = j;
    }
    if (!found) {
        // Without any marker run, a package that should already be complete is broken and all m
        // bytes go; a shorter one may still be arriving.
        return m >= layout.size ? m : 0;
    }
    // The second test covers runs that do not stop exactly at the package end: four 0xFF inside
    // the payload, or a following package that itself begins with 0xFF.
    if (runEnd == layout.endMarkerOffset + 3 || hasEndMarkerAt(d, m, layout.endMarkerOffset)) {
        return 0;
    }
    // A whole package that ends at this run is kept: only the broken bytes before it go.
    for (std::size_t start = 1; start + MIN_PACKAGE_SIZE <= runEnd + 1; ++start) {
        // With two stray bytes before a 14-byte package the run ends at index 15, and start 2 fits
        // because 2 + 14 = 16. The loop bound leaves room for a smallest package, so layoutOf
        // reads only received bytes.
        if (start + layoutOf(d + start).size == runEnd + 1) {
            return start;
        }
    }
    return runEnd + 1;
}

MultiCycleRequest planMultiCycleRequest(std::vector<unsigned char> const& addresses) {
    bool const listsStatus = std::find(addresses.begin(), addresses.end(), STATUS_REGISTER) != addresses.end();
    MultiCycleRequest plan{};
    // The reply is counted with a status pair even if the list omits it. Addresses {2, 5} give 3
    // pairs and 18 bytes, padded to 32 by 7 fill pairs: the request becomes 0 to 8, and the reply
    // holds 10 pairs.
    plan.replyPairs = addresses.size() + (listsStatus ? 0 : 1);
    plan.replySize = 2 * plan.replyPairs + LONG_HEADER_SIZE + END_MARKER_SIZE;
    std::size_t fill = 0;
    for (std::size_t padded : PADDED_REPLY_SIZES) {
        // A reply above 512 bytes matches no entry and stays unpadded, with fill at 0.
        if (plan.replySize <= padded) {
            fill = (padded - plan.replySize) / 2;
            plan.replyPairs += fill;
            plan.replySize = padded;
            break;
        }
    }

    // Fill addresses close the gaps of the list first, so a burst reads runs of registers.
    plan.requestAddresses.reserve(addresses.size() + fill);
    unsigned char next = 0;
    bool inLowRange = false;
    for (unsigned char const x : addresses) {
        // High addresses at the head of the list are passed through before any filling, so they do
        // not move next and use up no fill.
        if (!inLowRange && x > 0xEF) {
            plan.requestAddresses.push_back(x);
            continue;
        }
        inLowRange = true;
        while (x > next && fill > 0) {
            plan.requestAddresses.push_back(next++);
            --fill;
        }
        plan.requestAddresses.push_back(x);
        next = static_cast<unsigned char>(x + 1);
        // The status register already has its pair in the count, so the fill continues behind it.
        if (next == STATUS_REGISTER) {
            next = STATUS_REGISTER + 1;
        }
    }
    for (; fill > 0; --fill) {
        if (next == STATUS_REGISTER) {
            next = STATUS_REGISTER + 1;
        }
        plan.requestAddresses.push_back(next++);
    }
    return plan;
}

MultiCycleTransfers planMultiCycleTransfers(std::size_t replySize, unsigned int frames, double framePeriod,
                                            std::uint32_t timeoutMs) {
    MultiCycleTransfers plan{};
    // Replies above one block cannot be requested (the request would exceed the
    // OUT capacity); count one per block rather than divide by zero.
    plan.repliesPerBlock = std::max<std::size_t>(1, MULTI_CYCLE_BLOCK / replySize);
    // Rounds up, so a partly filled last block is still read: 100 replies of 32 bytes are 16 per
    // block and 7 reads.
    plan.reads = (frames + plan.repliesPerBlock - 1) / plan.repliesPerBlock;
    // Two of the three extra blocks make up the 1024 bytes that parseMultiCycleBlock skips. The
    // example above needs 3584 + 1536 = 5120 bytes.
    plan.blockSize = plan.repliesPerBlock * replySize * plan.reads + 3 * MULTI_CYCLE_BLOCK;
    // framePeriod is in seconds. A timeout of 1000 ms with 16 replies per block at 0.001 s gives
    // 1000 + 16 + 100 = 1116 ms.
    plan.transferTimeoutMs = static_cast<unsigned int>(
        std::trunc(static_cast<double>(timeoutMs) + static_cast<double>(plan.repliesPerBlock) * framePeriod * 1000.0 +
                   100.0));
    return plan;
}

std::vector<chip::RegisterMap<unsigned char, unsigned char>> parseMultiCycleBlock(unsigned char const* d,
                                                                                  std::size_t received,
                                                                                  std::size_t replyPairs,
                                                                                  unsigned int frames) {
    // Grown as packages are found, never by the count asked for.
    std::vector<chip::RegisterMap<unsigned char, unsigned char>> maps;
    std::size_t position = MULTI_CYCLE_SKIPPED_BYTES;
    if (received > position) {
        position += firstUncompletedPackageSize(d + position, received - position);
    }
    // Three bytes are enough for layoutOf and modeNibble. A block of 1024 bytes or fewer yields an
    // empty result, and a short burst yields fewer maps than frames.
    while (position + 3 <= received && maps.size() < frames) {
        unsigned char const* const package = d + position;
        PackageLayout const layout = layoutOf(package);
        // This test comes before the completeness check, so a foreign package that is cut short
        // just ends the loop, while a matching one raises the exception.
        if (modeNibble(package) != static_cast<unsigned char>(BissControlMode::MultiCycleRead) ||
            layout.payloadLength != 2 * replyPairs) {
            position += layout.size;
            continue;
        }
        if (layout.size > received - position ||
            !hasEndMarkerAt(package, received - position, layout.endMarkerOffset)) {
            throw biss::exception::CommunicationFailed("adapter communication error: frame end incorrect");
        }
        decodePackage(package, layout, maps.emplace_back());
        position += layout.size;
    }
    return maps;
}

}  // namespace biss::master::controller::kq4u_usb_controller
