#pragma once
// The controller's receive side: a fixed 1024-byte buffer of IN data that
// always starts at a package boundary candidate, the handlers offered every
// complete package, and the rejection of packages nobody claimed.

#include "biss/master/kq4/Kq4uPackage.h"

#include <array>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>

namespace biss::master::controller::kq4u_usb_controller {

// Given the data from a package start: 0 = not mine, -1 = mine but incomplete,
// k > 0 = mine, k bytes consumed.
using PackageHandler = std::function<std::int32_t(unsigned char const*, unsigned int)>;
using PackageHandlerList = std::list<std::shared_ptr<PackageHandler const>>;

class PackageReceiver {
public:
    // Complete packages that no handler claims are counted in rejectedCounter.
    explicit PackageReceiver(std::uint32_t& rejectedCounter) : rejected(rejectedCounter) {}

    // Where the next IN transfer may put its bytes, and how many fit.
    unsigned char* freeSpace() { return buffer.data() + length; }
    std::size_t freeSize() const { return buffer.size() - length; }

    // Takes `received` more bytes behind those held, consumes whole packages from
    // the front, moves the rest to the front; returns the bytes consumed. When a
    // handler throws, what was consumed before stays consumed.
    std::size_t append(std::size_t received);

    // Consumes packages from the front of d; returns the bytes consumed. A rest of
    // three bytes or fewer is always left for the next transfer.
    std::size_t processReadBuffer(unsigned char const* d, std::size_t m);

    // A package nobody claimed: 0 while incomplete, else its size after counting it.
    std::size_t rejectUnreceivedPackage(unsigned char const* d, std::size_t m);

    PackageHandlerList& handlers() { return packageHandlers; }
    std::size_t held() const { return length; }
    unsigned char const* data() const { return buffer.data(); }

private:
    std::size_t processReadBuffer(unsigned char const* d, std::size_t m, std::size_t& consumed);

    std::array<unsigned char, RECEIVE_BUFFER_SIZE> buffer{};
    std::size_t length = 0;
    PackageHandlerList packageHandlers;
    std::uint32_t& rejected;
};

}  // namespace biss::master::controller::kq4u_usb_controller
