/*
 * Supplies what master drivers inherit: no SSI write time-out, three commands sent with slave mask
 * 0 through the driver's own sendCommand, and the burst image count.
 */
#include "biss/Master.h"

#include "foundation/CommunicationInterfaceException.h"

#include <limits>
#include <string>

namespace biss {

bool Master::isSsiWriteTimeoutSupported() { return false; }

void Master::configSsiWriteTimeout(double) { throw exception::NotSupported(); }

unsigned char Master::deactivateDataChannelsOfAllSlaves() { return sendCommand(0, 0); }

unsigned char Master::activateRegisterAndCommandCommunicationOfAllSlaves() { return sendCommand(0, 1); }

unsigned char Master::switchAllBusCouplersToBypass() { return sendCommand(0, 2); }

uint32_t Master::burstImageCount(unsigned int count) {
    // The largest 32-bit count is refused because adding one would wrap to 0 images; 4294967294
    // still gives 4294967295.
    if (count >= std::numeric_limits<uint32_t>::max()) {
        throw exception::NotSupported("Unsupported count of frames (is " + std::to_string(count) + ")");
    }
    return static_cast<uint32_t>(count) + 1;
}

}  // namespace biss
