#pragma once
// Register files: an array of register bytes as Intel HEX text, 16 bytes a record from
// address 0. Shared by the QZX device layer and the older library's configuration object;
// each maps the outcome to its own result codes.

#include <cstdint>

namespace datalib {

// Bytes a register file can hold: the readers' arrays.
inline constexpr uint32_t kRegisterFileBytes = 10000;

enum class RegisterFileResult {
    eOK,
    eCANNOT_OPEN,    // the file cannot be opened for reading
    eFORMAT,         // malformed, or the wanted bytes are not all in it
    eCANNOT_CREATE,  // the file cannot be written
    eOUT_OF_RANGE,   // address + count beyond the arrays; nothing touched
};

// Writes the low bytes of count words as file bytes address onwards, keeping the other bytes
// that an existing file holds from address 0 on (missing ones become 0xFF). The file is
// replaced as a whole, so a failed write leaves the old one.
RegisterFileResult saveRegisterFile(const char* file, uint32_t address, uint32_t count, const uint32_t* words);

// Range mode (whole false): copies the bytes address..address+count-1 into the words; a byte
// the file does not hold stops the copy with eFORMAT, count := the number copied.
// Whole-file mode: the bytes from address 0 up to the first one the file does not hold, at
// most count of them (the room in words); count := the number copied.
RegisterFileResult loadRegisterFile(const char* file, uint32_t address, uint32_t& count, uint32_t* words, bool whole);

}  // namespace datalib
