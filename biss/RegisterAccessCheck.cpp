/*
 * Screens the arguments of slave register accesses and commands, and reports a bad one by
 * throwing. The tests run in the order id, address, count, range, so the first that fails decides
 * the exception type and text.
 */
#include "biss/RegisterAccessCheck.h"

#include <stdexcept>
#include <string>

#include "foundation/CommunicationInterfaceException.h"

namespace biss {

namespace {

constexpr unsigned int maxSlaveId = 7;
constexpr unsigned int registerCount = 128;
constexpr unsigned int maxCommand = 3;

}  // namespace

void checkRegisterAccess(unsigned int slaveId, unsigned int address, uint64_t count) {
    if (slaveId > maxSlaveId) {
        throw std::invalid_argument("Invalid BiSS slave ID (is " + std::to_string(slaveId) + ")");
    }
    if (address >= registerCount) {
        throw std::invalid_argument("Invalid BiSS register address (is " + std::to_string(address) + ")");
    }
    if (count == 0) {
        throw exception::NotSupported("Invalid number of registers (is 0)");
    }
    // The sum is one past the last register touched: address 120 with count 8 gives 128 and
    // passes, count 9 gives 129 and throws.
    if (address + count > registerCount) {
        throw exception::NotSupported("BiSS register range past 127 (address " + std::to_string(address) +
                                      ", count " + std::to_string(count) + ")");
    }
}

void checkCommand(unsigned int command) {
    if (command > maxCommand) {
        throw std::invalid_argument("Invalid BiSS command (is " + std::to_string(command) + ")");
    }
}

}  // namespace biss
