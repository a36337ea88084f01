#pragma once
// Test control of the parallel-port driver emulator (libdlportio.so). Tests and benchmarks
// link the emulator library for these functions; the production code reaches the same
// loaded library through dlopen of its name.
//
// One PC parallel port at a base address: data = base, status = base + 1, control =
// base + 2. The data port drives its latch onto the lines until control bit 5 turns it to
// input; then it reads what the adapter drives, 0xFF when nothing drives. Every other port
// number reads 0xFF and ignores writes. Status lines no adapter drives read 1; with no
// adapter the whole status byte is the "open status" (default 0xFF).
//
// Adapter wirings, each decoding control-line strobes into accesses of the chip:
//   LPTEMU_BUS_A (interface 1): address latch control bit 1 (active clear; the address is
//     taken when it ends), write strobe bit 0 (active set; written when it ends), read
//     enable bit 2 (active clear; the chip is read when it starts and drives the data lines
//     while it lasts).
//   LPTEMU_BUS_B (interface 2): address strobe bit 1 (active clear), data strobe bit 0
//     (active clear), direction bit 2 (set: read); edges as for BUS_A.
//   LPTEMU_SERIAL (interface 3): the chip's serial register protocol in SPI mode 0: chip
//     select control bit 2 (active clear), clock bit 0 (the chip takes a bit when it is
//     cleared, puts out the next one when it is set), data to the chip on bit 1 inverted,
//     data from the chip on status bit 7 inverted. Frames: 0x02 address value, 0x03 address
//     then 8 read clocks, 0x07 value (instruction register 0xF4), 0x05 then 8 read clocks.
//     The 0x05 frame answers the chip's status frame byte: register 0xF0, but bit 0 a data
//     cycle done since the last status frame instead of EOT.
//   All wirings: status bit 5 is the chip's end of transmission (EOT).
//
// Misuse is counted with a text per case: a data port read while the port drives the data
// lines; a strobe without an address latched since the last access, a write strobe with the
// data port turned to input, a read enable while the port drives, an address latch during a
// data strobe; a serial frame whose clock count does not fit its command.
// No exception leaves these functions; they are not thread safe.

#include <stdint.h>

#ifdef __cplusplus
namespace lptemu {
class ChipPort;
}
extern "C" {
#endif

typedef enum lptemu_wiring {
    LPTEMU_NO_ADAPTER = 0,
    LPTEMU_BUS_A = 1,
    LPTEMU_BUS_B = 2,
    LPTEMU_SERIAL = 3,
} lptemu_wiring;

// Base 0x378, no adapter, open status 0xFF, 1000 ns per port access, records empty,
// data latch 0x00, control 0x00.
void lptemu_reset(void);
void lptemu_set_base(uint32_t base);
void lptemu_set_open_status(uint8_t status);
void lptemu_set_access_time(uint32_t nanoseconds);
// The emulator's time: port accesses so far times the access time.
uint64_t lptemu_time(void);

#ifdef __cplusplus
// The caller keeps the chip alive until it is detached or the emulator is reset.
void lptemu_attach(lptemu_wiring wiring, lptemu::ChipPort* chip);
#endif
void lptemu_detach(void);

// Every DlPortWritePortUchar / DlPortReadPortUchar call (the first 1 << 20 kept).
typedef struct lptemu_access {
    int write;      // 1 write, 0 read
    uint32_t port;
    uint8_t value;  // written or returned
} lptemu_access;
uint32_t lptemu_access_count(void);
int lptemu_get_access(uint32_t index, lptemu_access* access);  // 0 when out of range

// Register accesses the wiring decoded (the first 1 << 20 kept).
typedef struct lptemu_register_access {
    int write;        // 1 write, 0 read
    uint8_t command;  // serial wiring: the frame's command byte; 0 on the 8-bit bus
    uint8_t address;  // 0xF4 for an instruction frame, 0xF0 for a status frame
    uint8_t value;
} lptemu_register_access;
uint32_t lptemu_register_access_count(void);
int lptemu_get_register_access(uint32_t index, lptemu_register_access* access);

uint32_t lptemu_misuse_count(void);
const char* lptemu_misuse(uint32_t index);  // "" when out of range; valid until the next reset

void lptemu_clear_records(void);  // accesses, register accesses and misuse

#ifdef __cplusplus
}
#endif
