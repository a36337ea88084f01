#pragma once
// Sends recorded FT_* calls straight to the FTDI emulator: the emulator's share of a
// transport operation, without the host code that produced the calls.

#include <vector>

#include "sim/ftdi/FtdiEmulator.h"
#include "usb/Ftdi.h"

namespace qzbench {

inline void replayCalls(Ftdi& ftdi, const std::vector<ftemu::Call>& calls, std::vector<unsigned char>& reply) {
    for (const ftemu::Call& c : calls) {
        unsigned int n = 0;
        if (c.function == "FT_Write") {
            std::vector<uint8_t> bytes = c.data;
            ftdi.write(bytes.data(), static_cast<unsigned int>(bytes.size()), &n);
        } else if (c.function == "FT_Read") {
            ftdi.read(reply.data(), static_cast<unsigned int>(c.args[0]), &n);
        } else if (c.function == "FT_GetQueueStatus") {
            ftdi.getQueueStatus(&n);
        } else if (c.function == "FT_Purge") {
            ftdi.purge(static_cast<uint32_t>(c.args[0]));
        }
    }
}

}  // namespace qzbench
