#pragma once
// Argument checks of a slave register access or command, made before any frame runs.
// The slave id and address texts are those the master drivers use for the same checks.

#include <cstdint>

namespace biss {

// Slave id above 7, address above 127: std::invalid_argument "Invalid BiSS slave ID (is n)"
// and "Invalid BiSS register address (is n)". A count of 0, or a range that runs past
// register 127: biss::exception::NotSupported.
void checkRegisterAccess(unsigned int slaveId, unsigned int address, uint64_t count);

// A command above 3: std::invalid_argument "Invalid BiSS command (is n)".
void checkCommand(unsigned int command);

}  // namespace biss
