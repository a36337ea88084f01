// The test-control functions of the emulator.

#include "sim/ftdi/Emulator.h"
#include "sim/ftdi/FtdiEmulatorControl.h"

#include <algorithm>
#include <cstring>

namespace {

using ftemu::copyText;
using ftemu::Emulator;
using ftemu::MpsseAdapter;

template <typename Body>
void guarded(Body&& body) {
    try {
        body();
    } catch (...) {
    }
}

template <typename Body>
void onAdapter(uint32_t index, Body&& body) {
    guarded([&] {
        if (MpsseAdapter* adapter = Emulator::instance().adapter(index)) {
            body(*adapter);
        }
    });
}

}  // namespace

extern "C" {

void ftemu_reset(void) {
    guarded([] { Emulator::instance().reset(); });
}

uint32_t ftemu_add_adapter(const char* description, const char* serial) {
    uint32_t index = UINT32_MAX;
    guarded([&] {
        auto& adapters = Emulator::instance().adapters;
        adapters.push_back(std::make_unique<MpsseAdapter>(description != nullptr ? description : "",
                                                          serial != nullptr ? serial : ""));
        index = static_cast<uint32_t>(adapters.size() - 1);
    });
    return index;
}

uint32_t ftemu_adapter_count(void) {
    return static_cast<uint32_t>(Emulator::instance().adapters.size());
}

void ftemu_set_presence(uint32_t adapter, ftemu_presence presence) {
    onAdapter(adapter, [&](MpsseAdapter& a) { a.presence = presence; });
}

void ftemu_set_driver_version(uint32_t adapter, uint32_t version) {
    onAdapter(adapter, [&](MpsseAdapter& a) { a.driverVersion = version; });
}

void ftemu_set_library_version(uint32_t version) {
    guarded([&] { Emulator::instance().libraryVersion = version; });
}

void ftemu_set_gpio_inputs(uint32_t adapter, uint8_t low, uint8_t high) {
    onAdapter(adapter, [&](MpsseAdapter& a) {
        a.inputLow = low;
        a.inputHigh = high;
    });
}

void ftemu_attach_spi_device(uint32_t adapter, uint32_t chip_select_pin, int active_low,
                             ftemu::SpiDevice* device) {
    if (device == nullptr || chip_select_pin > 12) {
        return;
    }
    onAdapter(adapter, [&](MpsseAdapter& a) { a.attach(chip_select_pin, active_low != 0, device); });
}

void ftemu_detach_spi_device(uint32_t adapter, uint32_t chip_select_pin) {
    onAdapter(adapter, [&](MpsseAdapter& a) { a.detach(chip_select_pin); });
}

void ftemu_set_reply_timing(uint32_t adapter, ftemu_reply_timing timing, uint32_t delay_polls) {
    onAdapter(adapter, [&](MpsseAdapter& a) { a.setReplyTiming(timing, delay_polls); });
}

void ftemu_release_replies(uint32_t adapter) {
    onAdapter(adapter, [](MpsseAdapter& a) { a.releaseReplies(); });
}

void ftemu_set_usb_latency(uint32_t adapter, uint32_t microseconds) {
    // The virtual clock ticks at 6 MHz.
    onAdapter(adapter, [&](MpsseAdapter& a) { a.latencyTicks = uint64_t{microseconds} * 6; });
}

void ftemu_fail_calls(const char* function, uint32_t skip, uint32_t count, uint32_t status) {
    if (function == nullptr) {
        return;
    }
    guarded([&] { Emulator::instance().failCalls(function, skip, count, status); });
}

void ftemu_short_write(uint32_t skip, uint32_t bytes) {
    guarded([&] { Emulator::instance().shortWrite(skip, bytes); });
}

void ftemu_short_read(uint32_t skip, uint32_t bytes) {
    guarded([&] { Emulator::instance().shortRead(skip, bytes); });
}

void ftemu_unplug_after(uint32_t adapter, uint32_t calls) {
    onAdapter(adapter, [&](MpsseAdapter& a) {
        a.unplugArmed = true;
        a.unplugCountdown = calls;
    });
}

void ftemu_replug(uint32_t adapter) {
    onAdapter(adapter, [](MpsseAdapter& a) {
        a.unplugArmed = false;
        a.plugged = true;
    });
}

uint32_t ftemu_call_count(void) {
    return static_cast<uint32_t>(Emulator::instance().calls.size());
}

int ftemu_get_call(uint32_t index, ftemu_call* call) {
    const auto& calls = Emulator::instance().calls;
    if (call == nullptr || index >= calls.size()) {
        return 0;
    }
    const auto& record = calls[index];
    *call = ftemu_call{};
    copyText(call->function, sizeof call->function, record.function);
    copyText(call->text, sizeof call->text, record.text);
    call->adapter = record.adapter;
    call->status = record.status;
    call->argc = static_cast<uint32_t>(std::min<std::size_t>(record.args.size(), 6));
    std::copy_n(record.args.begin(), call->argc, call->args);
    call->result = record.result;
    call->data_length = static_cast<uint32_t>(record.data.size());
    call->round_trip = record.roundTrip ? 1 : 0;
    return 1;
}

uint32_t ftemu_call_data(uint32_t index, uint8_t* buffer, uint32_t capacity) {
    const auto& calls = Emulator::instance().calls;
    if (index >= calls.size()) {
        return 0;
    }
    const auto& data = calls[index].data;
    if (buffer != nullptr) {
        std::copy_n(data.begin(), std::min<std::size_t>(capacity, data.size()), buffer);
    }
    return static_cast<uint32_t>(data.size());
}

void ftemu_clear_records(void) {
    guarded([] {
        Emulator& emulator = Emulator::instance();
        emulator.calls.clear();
        for (auto& adapter : emulator.adapters) {
            adapter->written.clear();
            adapter->busEvents.clear();
        }
    });
}

uint32_t ftemu_written_length(uint32_t adapter) {
    uint32_t length = 0;
    onAdapter(adapter, [&](MpsseAdapter& a) { length = static_cast<uint32_t>(a.written.size()); });
    return length;
}

uint32_t ftemu_written_bytes(uint32_t adapter, uint8_t* buffer, uint32_t capacity) {
    uint32_t length = 0;
    onAdapter(adapter, [&](MpsseAdapter& a) {
        length = static_cast<uint32_t>(a.written.size());
        if (buffer != nullptr) {
            std::copy_n(a.written.begin(), std::min<std::size_t>(capacity, a.written.size()), buffer);
        }
    });
    return length;
}

uint32_t ftemu_protocol_error_count(void) {
    return static_cast<uint32_t>(Emulator::instance().protocolErrors.size());
}

const char* ftemu_protocol_error(uint32_t index) {
    const auto& errors = Emulator::instance().protocolErrors;
    return index < errors.size() ? errors[index].c_str() : "";
}

int ftemu_get_adapter_state(uint32_t adapter, ftemu_adapter_state* state) {
    int found = 0;
    if (state == nullptr) {
        return 0;
    }
    onAdapter(adapter, [&](MpsseAdapter& a) {
        *state = ftemu_adapter_state{};
        state->open = a.open ? 1 : 0;
        state->plugged = a.plugged ? 1 : 0;
        state->bit_mode = a.bitMode;
        state->latency_ms = a.latencyMs;
        state->read_timeout_ms = a.readTimeoutMs;
        state->write_timeout_ms = a.writeTimeoutMs;
        state->usb_in_size = a.usbInSize;
        state->usb_out_size = a.usbOutSize;
        state->clock_divisor = a.divisor;
        state->loopback = a.loopback ? 1 : 0;
        state->low_value = a.lowValue;
        state->low_direction = a.lowDirection;
        state->high_value = a.highValue;
        state->high_direction = a.highDirection;
        state->queued_reply_bytes = a.readable();
        state->withheld_reply_bytes = a.inFlight();
        state->purged_reply_bytes = a.purgedReplyBytes;
        state->time = a.time;
        state->clocked_bits = a.clockedBits;
        state->send_immediates = a.sendImmediates;
        found = 1;
    });
    return found;
}

uint32_t ftemu_bus_event_count(uint32_t adapter) {
    uint32_t count = 0;
    onAdapter(adapter, [&](MpsseAdapter& a) { count = static_cast<uint32_t>(a.busEvents.size()); });
    return count;
}

int ftemu_get_bus_event(uint32_t adapter, uint32_t index, ftemu_bus_event* event) {
    int found = 0;
    onAdapter(adapter, [&](MpsseAdapter& a) {
        if (event != nullptr && index < a.busEvents.size()) {
            *event = a.busEvents[index];
            found = 1;
        }
    });
    return found;
}

void ftemu_advance_time(uint32_t adapter, uint64_t ticks) {
    onAdapter(adapter, [&](MpsseAdapter& a) { a.advanceTime(ticks); });
}

}  // extern "C"
