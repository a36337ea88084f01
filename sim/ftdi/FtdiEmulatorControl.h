#pragma once
// Test control of the FTDI adapter emulator (libftd2xx.so). Tests and
// benchmarks link the emulator library directly for these functions; the
// production code reaches the same loaded library through dlopen of its name.
//
// Adapters are numbered from 0 in order of creation. ftemu_reset() leaves one
// adapter, number 0: description "KQ3U A", serial "KQ000001", present, driver
// version 0x00021228, immediate replies, USB latency 125 us, no faults, empty records. A call with
// an unknown adapter number does nothing (and returns 0 where it returns).
// No exception leaves these functions; they are not thread safe.

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
namespace ftemu {
class SpiDevice;
}
extern "C" {
#endif

// D2XX status values the emulator returns.
enum {
    FTEMU_OK = 0,
    FTEMU_INVALID_HANDLE = 1,
    FTEMU_DEVICE_NOT_FOUND = 2,
    FTEMU_DEVICE_NOT_OPENED = 3,
    FTEMU_IO_ERROR = 4,
    FTEMU_INVALID_PARAMETER = 6,
};

typedef enum ftemu_presence {
    FTEMU_PRESENT = 0,
    FTEMU_ABSENT = 1,
    FTEMU_FAIL_FIRST_OPEN = 2,  // the first FT_OpenEx after this call fails, later ones work
} ftemu_presence;

typedef enum ftemu_reply_timing {
    FTEMU_REPLY_IMMEDIATE = 0,  // reply bytes can be read as soon as the write produced them
    FTEMU_REPLY_DELAYED = 1,    // they show after `delay_polls` FT_GetQueueStatus calls
    FTEMU_REPLY_WITHHELD = 2,   // they show only after ftemu_release_replies
} ftemu_reply_timing;

void ftemu_reset(void);

// Adapters.
uint32_t ftemu_add_adapter(const char* description, const char* serial);
uint32_t ftemu_adapter_count(void);
void ftemu_set_presence(uint32_t adapter, ftemu_presence presence);
void ftemu_set_driver_version(uint32_t adapter, uint32_t version);
void ftemu_set_library_version(uint32_t version);  // default 0x00010428
// Levels seen on pins configured as inputs (bit n of low = pin n, of high = pin n + 8).
void ftemu_set_gpio_inputs(uint32_t adapter, uint8_t low, uint8_t high);

// SPI devices: one per chip-select pin; the caller keeps ownership and keeps
// the device alive until it is detached or the emulator is reset.
#ifdef __cplusplus
void ftemu_attach_spi_device(uint32_t adapter, uint32_t chip_select_pin, int active_low,
                             ftemu::SpiDevice* device);
#endif
void ftemu_detach_spi_device(uint32_t adapter, uint32_t chip_select_pin);

// Reply timing.
void ftemu_set_reply_timing(uint32_t adapter, ftemu_reply_timing timing, uint32_t delay_polls);
void ftemu_release_replies(uint32_t adapter);

// USB latency in virtual time, per adapter; default 125 us (a high-speed microframe),
// 1000 for a full-speed adapter, 0 for none. Each FT_GetQueueStatus, and each FT_Read
// that fetches replies of a write no poll has waited for, is one round trip: the
// idle bus runs on for the latency before it answers.
void ftemu_set_usb_latency(uint32_t adapter, uint32_t microseconds);

// Faults. Calls are counted per function name ("FT_Write", ...) from the time of the call.
// The next `skip` calls of the function pass, then `count` calls return `status` and do nothing.
void ftemu_fail_calls(const char* function, uint32_t skip, uint32_t count, uint32_t status);
// After `skip` good writes, one write accepts only its first `bytes` bytes (status 0).
void ftemu_short_write(uint32_t skip, uint32_t bytes);
// After `skip` good reads, one read returns at most `bytes` bytes (status 0); the rest stay queued.
void ftemu_short_read(uint32_t skip, uint32_t bytes);
// After `calls` more FT_* calls on its handle the adapter is unplugged: every
// call on it returns FTEMU_IO_ERROR and reply bytes in flight are lost. The chip
// keeps its mode and pins, as after a short glitch of the cable.
void ftemu_unplug_after(uint32_t adapter, uint32_t calls);
void ftemu_replug(uint32_t adapter);

// Recorder of every FT_* call.
typedef struct ftemu_call {
    char function[32];     // "FT_Write"
    char text[64];         // FT_OpenEx: the description or serial asked for
    uint32_t adapter;      // adapter addressed, UINT32_MAX for none or an unknown handle
    uint32_t status;       // status returned
    uint32_t argc;         // number of values in args
    uint64_t args[6];      // integer arguments after the handle, in order (see below)
    uint32_t result;       // main output value (see below)
    uint32_t data_length;  // bytes moved by FT_Write / FT_Read (ftemu_call_data)
    uint32_t round_trip;   // 1: the call cost a USB round trip (see ftemu_set_usb_latency)
} ftemu_call;
// args / result per function:
//   FT_OpenEx {flags}; FT_Read {count} / received; FT_Write {count} / written;
//   FT_Purge {mask}; FT_SetTimeouts {read, write}; FT_GetQueueStatus {} / waiting;
//   FT_SetLatencyTimer {ms}; FT_SetBitMode {mask, mode}; FT_GetBitMode {} / mode;
//   FT_GetDeviceInfo {} / id; FT_GetDriverVersion {} / version;
//   FT_SetUSBParameters {in, out}; FT_SetBaudRate {baud};
//   FT_SetDataCharacteristics {word, stop, parity}; FT_SetFlowControl {flow, xon, xoff};
//   FT_SetChars {event, eventEnable, error, errorEnable}; FT_GetModemStatus {} / status;
//   FT_GetStatus {} / rx bytes; FT_GetLibraryVersion {} / version; others {}.
uint32_t ftemu_call_count(void);
int ftemu_get_call(uint32_t index, ftemu_call* call);  // 0 when index is out of range
// Copies up to `capacity` bytes of the call's data; returns the full length.
uint32_t ftemu_call_data(uint32_t index, uint8_t* buffer, uint32_t capacity);
void ftemu_clear_records(void);  // calls, written streams and bus events

// Every byte the adapter accepted through FT_Write since the last reset.
uint32_t ftemu_written_length(uint32_t adapter);
uint32_t ftemu_written_bytes(uint32_t adapter, uint8_t* buffer, uint32_t capacity);

// The MPSSE interpreter. Unknown opcodes, commands cut by the end of a write,
// bit counts above 8, writes outside MPSSE mode, clocking with pin 0 not an
// output, and reply bytes never read when the handle closes are protocol errors.
uint32_t ftemu_protocol_error_count(void);
// Text of one error, valid until the next reset; "" when out of range.
const char* ftemu_protocol_error(uint32_t index);

typedef struct ftemu_adapter_state {
    int open;
    int plugged;
    uint8_t bit_mode;         // last FT_SetBitMode mode
    uint8_t latency_ms;
    uint32_t read_timeout_ms;
    uint32_t write_timeout_ms;
    uint32_t usb_in_size;
    uint32_t usb_out_size;
    uint16_t clock_divisor;
    int loopback;
    uint8_t low_value, low_direction, high_value, high_direction;
    uint32_t queued_reply_bytes;    // readable now
    uint32_t withheld_reply_bytes;  // produced, not yet readable
    uint32_t purged_reply_bytes;    // dropped unread by FT_Purge
    uint64_t time;                  // virtual ticks of the 6 MHz base clock
    uint64_t clocked_bits;          // all bits clocked, selected or not
    uint32_t send_immediates;       // 0x87 commands seen
} ftemu_adapter_state;
int ftemu_get_adapter_state(uint32_t adapter, ftemu_adapter_state* state);

// Chip-select edges of attached devices, with their virtual time.
typedef struct ftemu_bus_event {
    uint32_t pin;
    int selected;   // 1 select, 0 deselect
    uint64_t time;  // ticks
} ftemu_bus_event;
uint32_t ftemu_bus_event_count(uint32_t adapter);
int ftemu_get_bus_event(uint32_t adapter, uint32_t index, ftemu_bus_event* event);

// Lets virtual time pass with the bus idle (devices see timeAdvanced).
void ftemu_advance_time(uint32_t adapter, uint64_t ticks);

#ifdef __cplusplus
}
#endif
