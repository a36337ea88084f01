/*
 * Collects IN data in one buffer and hands the packages in it to the registered handlers. append
 * adds the new bytes, lets processReadBuffer work from the front, then moves the unconsumed rest
 * back to the start, where the next transfer continues it.
 */
#include "biss/master/kq4/Kq4uPackageReceiver.h"

#include "foundation/CommunicationInterfaceException.h"

#include <algorithm>
#include <cstring>

namespace biss::master::controller::kq4u_usb_controller {

std::size_t PackageReceiver::append(std::size_t received) {
    length += std::min(received, freeSize());
    std::size_t consumed = 0;
    // The consumed count is shared by reference, so it is also right after an exception; the
    // package that caused it stays at the front. Source and target can overlap, hence memmove.
    auto const compact = [this, &consumed] {
        std::memmove(buffer.data(), buffer.data() + consumed, length - consumed);
        length -= consumed;
    };
    try {
        processReadBuffer(buffer.data(), length, consumed);
    } catch (...) {
        compact();
        throw;
    }
    compact();
    return consumed;
}

std::size_t PackageReceiver::processReadBuffer(unsigned char const* d, std::size_t m) {
    std::size_t consumed = 0;
    return processReadBuffer(d, m, consumed);
}

std::size_t PackageReceiver::processReadBuffer(unsigned char const* d, std::size_t m, std::size_t& c) {
    c = 0;
    // Each pass either advances c or returns. With a 14-byte package and 6 bytes of the next, the
    // result is 14.
    while (m - c > 3) {
        // Drop broken data until a package boundary candidate is at the front.
        std::size_t const broken = firstUncompletedPackageSize(d + c, m - c);
        if (broken != 0) {
            c += broken;
            continue;
        }
        unsigned char const* const rest = d + c;
        auto const restLength = static_cast<unsigned int>(m - c);
        bool claimed = false;
        // Handlers are asked in list order and the first non-zero answer decides; they may be
        // shown a package that is still incomplete.
        for (auto const& handler : packageHandlers) {
            std::int32_t const result = (*handler)(rest, restLength);
            if (result < 0) {
                return c;  // the awaited package is still arriving
            }
            if (result > 0) {
                c += std::min(static_cast<std::size_t>(result), m - c);
                claimed = true;
                break;
            }
        }
        if (!claimed) {
            std::size_t const skipped = rejectUnreceivedPackage(rest, restLength);
            if (skipped == 0) {
                return c;
            }
            c += skipped;
        }
    }
    return c;
}

std::size_t PackageReceiver::rejectUnreceivedPackage(unsigned char const* d, std::size_t m) {
    if (m < 3) {
        return 0;
    }
    PackageLayout const layout = layoutOf(d);
    if (layout.size > m) {
        return 0;
    }
    // processReadBuffer has already dropped packages without a marker, so this throw concerns
    // direct callers.
    if (!hasEndMarkerAt(d, m, layout.endMarkerOffset)) {
        throw usb::exception::DataLoss();
    }
    ++rejected;
    return layout.size;
}

}  // namespace biss::master::controller::kq4u_usb_controller
