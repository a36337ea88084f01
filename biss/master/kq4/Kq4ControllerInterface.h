#pragma once
// The register transport under the KQ4 driver: register reads and writes,
// bursts of automatic frames, and the adapter's own state.

#include "biss/master/kq4/Kq4.h"
#include "foundation/ChipRegister.h"

#include <cstdint>
#include <string>
#include <vector>

namespace biss::master {

class Kq4::ControllerInterface {
public:
    using RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;

    virtual void reset() = 0;
    virtual void clearInputBuffer() = 0;
    // Returns the adapter's reply.
    virtual RegisterMap writeKq4Registers(RegisterMap const& registers) = 0;
    virtual RegisterMap readKq4Registers(std::vector<unsigned char> const& addresses) = 0;
    // One map per automatic frame; framePeriod in seconds, timeout in milliseconds.
    virtual std::vector<RegisterMap> readMultiCycleKq4Registers(std::vector<unsigned char> const& addresses,
                                                                unsigned int frames, double framePeriod,
                                                                std::uint32_t timeout) = 0;
    virtual void enableTtl(bool on) = 0;
    virtual bool isTtlEnabled() = 0;
    virtual std::string getSerial() const = 0;
    virtual void reconnect() = 0;
    virtual ~ControllerInterface() = default;

protected:
    ControllerInterface() = default;
    ControllerInterface(ControllerInterface const&) = default;
    ControllerInterface& operator=(ControllerInterface const&) = default;
};

}  // namespace biss::master
