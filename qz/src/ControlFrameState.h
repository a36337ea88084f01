#pragma once
// The one register request or command of a master object that runs as emulated control
// frames, one CDM bit per single-cycle frame. Digit texts hold "0" / "1", position 0 first.

#include <cstdint>
#include <string>

struct ControlFrameState {
    enum Kind : uint8_t { kNoRequest = 0, kRead = 1, kWrite = 2 };

    uint8_t counter = 0;      // control bit of the next frame
    uint8_t data = 0;         // byte to write, or byte being read
    uint8_t expectedCds = 0;  // CDS the slave must return in the next evaluated frame
    uint8_t address = 0;      // shifted left as its bits go out
    uint8_t slaveId = 0;      // shifted left as its bits go out
    uint8_t kind = kNoRequest;
    std::string sentBits;     // header bits sent, or data bits received
    std::string receivedCrc;
    std::string crc;
    uint8_t retries = 0;      // waits for the slave's start bit
    uint8_t pending = 0;      // a request started through the single-cycle read runs
    uint8_t done = 0;
};
