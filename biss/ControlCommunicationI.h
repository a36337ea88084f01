#pragma once
// Synchronous slave register access and BiSS commands.

#include <vector>

namespace biss {

class ControlCommunicationI {
public:
    // Returns the number of bytes written.
    virtual unsigned int writeSlaveRegisters(unsigned char slaveId, unsigned char address,
                                             const std::vector<unsigned char>& data) = 0;
    // May return fewer bytes than asked.
    virtual std::vector<unsigned char> readSlaveRegisters(unsigned char slaveId, unsigned char address,
                                                          unsigned char count) = 0;
    // Returns the 8-bit answer.
    virtual unsigned char sendCommand(unsigned char slaveMask, unsigned char command) = 0;
    virtual void writeSlaveRegistersViaReducedBissFrames(unsigned char slaveId, unsigned char address,
                                                         const std::vector<unsigned char>& data) = 0;
    virtual void sendCommandViaReducedBissFrames(unsigned char slaveMask, unsigned char command) = 0;

protected:
    ControlCommunicationI() = default;
    ControlCommunicationI(const ControlCommunicationI&) = default;
    ControlCommunicationI& operator=(const ControlCommunicationI&) = default;
    ~ControlCommunicationI() = default;
};

}  // namespace biss
