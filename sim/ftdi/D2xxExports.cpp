// The D2XX functions of the emulated driver, with the Linux library's widths:
// 32-bit status, counts and flags, a pointer-sized handle.

#include "sim/ftdi/Emulator.h"

#include <algorithm>
#include <cstring>

namespace {

using ftemu::CallRecord;
using ftemu::copyText;
using ftemu::Emulator;
using ftemu::MpsseAdapter;
using Status = uint32_t;
using Dword = uint32_t;

template <typename Body>
Status guarded(Body&& body) {
    try {
        return body();
    } catch (...) {
        return FTEMU_IO_ERROR;
    }
}

// One call on an open handle: records it, applies unplugging and the fault plan,
// then runs the body.
template <typename Body>
Status handleCall(const char* function, void* handle, std::vector<uint64_t> args, Body&& body) {
    return guarded([&]() -> Status {
        Emulator& emulator = Emulator::instance();
        CallRecord record;
        record.function = function;
        record.args = std::move(args);
        MpsseAdapter* adapter = emulator.fromHandle(handle, &record.adapter);
        Status status = FTEMU_OK;
        if (adapter == nullptr) {
            status = FTEMU_INVALID_HANDLE;
        } else {
            if (adapter->unplugArmed) {
                if (adapter->unplugCountdown == 0) {
                    adapter->unplugArmed = false;
                    adapter->plugged = false;
                    adapter->dropReplies();
                } else {
                    --adapter->unplugCountdown;
                }
            }
            if (!adapter->plugged) {
                status = FTEMU_IO_ERROR;
            } else {
                status = emulator.plannedFailure(function);
                if (status == FTEMU_OK) {
                    status = body(*adapter, record);
                }
            }
        }
        record.status = status;
        emulator.calls.push_back(std::move(record));
        return status;
    });
}

}  // namespace

extern "C" {

Status FT_OpenEx(void* arg, Dword flags, void** handle) {
    return guarded([&]() -> Status {
        Emulator& emulator = Emulator::instance();
        CallRecord record;
        record.function = "FT_OpenEx";
        record.args = {flags};
        constexpr Dword bySerial = 1;
        constexpr Dword byDescription = 2;
        const bool byName = flags == bySerial || flags == byDescription;
        if (byName && arg != nullptr) {
            record.text.assign(static_cast<const char*>(arg), strnlen(static_cast<const char*>(arg), 63));
        }
        Status status = FTEMU_DEVICE_NOT_FOUND;
        if (handle == nullptr || !byName || arg == nullptr) {
            status = FTEMU_INVALID_PARAMETER;
        } else if ((status = emulator.plannedFailure("FT_OpenEx")) == FTEMU_OK) {
            status = FTEMU_DEVICE_NOT_FOUND;
            const std::string wanted = static_cast<const char*>(arg);
            // The first free adapter of that name opens; one already open counts as busy.
            for (uint32_t i = 0; i < emulator.adapters.size(); ++i) {
                MpsseAdapter& adapter = *emulator.adapters[i];
                const std::string& name = flags == bySerial ? adapter.serial : adapter.description;
                if (name != wanted || adapter.presence == FTEMU_ABSENT || !adapter.plugged) {
                    continue;
                }
                record.adapter = i;
                if (adapter.open) {
                    status = FTEMU_DEVICE_NOT_OPENED;
                    continue;
                }
                if (adapter.presence == FTEMU_FAIL_FIRST_OPEN) {
                    adapter.presence = FTEMU_PRESENT;
                    status = FTEMU_DEVICE_NOT_OPENED;
                } else {
                    *handle = emulator.newHandle(adapter);
                    status = FTEMU_OK;
                }
                break;
            }
        }
        record.status = status;
        emulator.calls.push_back(std::move(record));
        return status;
    });
}

Status FT_Close(void* handle) {
    return handleCall("FT_Close", handle, {}, [](MpsseAdapter& adapter, CallRecord&) {
        const uint32_t unread = adapter.dropReplies();
        if (unread != 0) {
            Emulator::instance().protocolErrors.push_back(std::to_string(unread) +
                                                          " reply bytes never read before FT_Close");
        }
        adapter.open = false;
        return Status{FTEMU_OK};
    });
}

Status FT_Read(void* handle, void* buffer, Dword count, Dword* received) {
    return handleCall("FT_Read", handle, {count}, [&](MpsseAdapter& adapter, CallRecord& record) -> Status {
        if (buffer == nullptr || received == nullptr) {
            return FTEMU_INVALID_PARAMETER;
        }
        record.roundTrip = adapter.chargeRead();
        const uint32_t limit = Emulator::instance().readLimit();
        const auto bytes = adapter.take(std::min(count, limit));
        std::copy(bytes.begin(), bytes.end(), static_cast<uint8_t*>(buffer));
        *received = static_cast<Dword>(bytes.size());
        record.result = *received;
        record.data = bytes;
        return FTEMU_OK;
    });
}

Status FT_Write(void* handle, void* buffer, Dword count, Dword* written) {
    return handleCall("FT_Write", handle, {count}, [&](MpsseAdapter& adapter, CallRecord& record) -> Status {
        if ((buffer == nullptr && count > 0) || written == nullptr) {
            return FTEMU_INVALID_PARAMETER;
        }
        Emulator& emulator = Emulator::instance();
        const uint32_t accepted = std::min(count, emulator.writeLimit());
        const auto* bytes = static_cast<const uint8_t*>(buffer);
        record.data.assign(bytes, bytes + accepted);
        adapter.written.insert(adapter.written.end(), bytes, bytes + accepted);
        adapter.execute(bytes, accepted, emulator.protocolErrors);
        *written = accepted;
        record.result = accepted;
        return FTEMU_OK;
    });
}

Status FT_Purge(void* handle, Dword mask) {
    return handleCall("FT_Purge", handle, {mask}, [&](MpsseAdapter& adapter, CallRecord&) {
        if ((mask & 1u) != 0) {
            adapter.purgedReplyBytes += adapter.dropReplies();
        }
        return Status{FTEMU_OK};
    });
}

Status FT_SetTimeouts(void* handle, Dword readMs, Dword writeMs) {
    return handleCall("FT_SetTimeouts", handle, {readMs, writeMs}, [&](MpsseAdapter& adapter, CallRecord&) {
        adapter.readTimeoutMs = readMs;
        adapter.writeTimeoutMs = writeMs;
        return Status{FTEMU_OK};
    });
}

Status FT_GetQueueStatus(void* handle, Dword* waiting) {
    return handleCall("FT_GetQueueStatus", handle, {}, [&](MpsseAdapter& adapter, CallRecord& record) -> Status {
        if (waiting == nullptr) {
            return FTEMU_INVALID_PARAMETER;
        }
        record.roundTrip = adapter.chargePoll();
        *waiting = adapter.poll();
        record.result = *waiting;
        return FTEMU_OK;
    });
}

Status FT_SetLatencyTimer(void* handle, unsigned char ms) {
    return handleCall("FT_SetLatencyTimer", handle, {ms}, [&](MpsseAdapter& adapter, CallRecord&) {
        adapter.latencyMs = ms;
        return Status{FTEMU_OK};
    });
}

Status FT_SetBitMode(void* handle, unsigned char mask, unsigned char mode) {
    return handleCall("FT_SetBitMode", handle, {mask, mode}, [&](MpsseAdapter& adapter, CallRecord&) {
        adapter.setBitMode(mode);
        return Status{FTEMU_OK};
    });
}

Status FT_GetBitMode(void* handle, unsigned char* mode) {
    return handleCall("FT_GetBitMode", handle, {}, [&](MpsseAdapter& adapter, CallRecord& record) -> Status {
        if (mode == nullptr) {
            return FTEMU_INVALID_PARAMETER;
        }
        *mode = adapter.bitMode;
        record.result = *mode;
        return FTEMU_OK;
    });
}

Status FT_GetDeviceInfo(void* handle, Dword* type, Dword* id, char* serial, char* description,
                        void* /*reserved*/) {
    return handleCall("FT_GetDeviceInfo", handle, {}, [&](MpsseAdapter& adapter, CallRecord& record) {
        constexpr Dword dualHighSpeed = 6;
        constexpr Dword vendorProduct = 0x04036010;
        if (type != nullptr) {
            *type = dualHighSpeed;
        }
        if (id != nullptr) {
            *id = vendorProduct;
        }
        // The driver's buffers: 16 bytes of serial number, 64 of description.
        copyText(serial, 16, adapter.serial);
        copyText(description, 64, adapter.description);
        record.result = vendorProduct;
        return Status{FTEMU_OK};
    });
}

Status FT_GetDriverVersion(void* handle, Dword* version) {
    return handleCall("FT_GetDriverVersion", handle, {}, [&](MpsseAdapter& adapter, CallRecord& record) -> Status {
        if (version == nullptr) {
            return FTEMU_INVALID_PARAMETER;
        }
        *version = adapter.driverVersion;
        record.result = *version;
        return FTEMU_OK;
    });
}

Status FT_ResetDevice(void* handle) {
    return handleCall("FT_ResetDevice", handle, {}, [](MpsseAdapter&, CallRecord&) { return Status{FTEMU_OK}; });
}

Status FT_SetUSBParameters(void* handle, Dword inSize, Dword outSize) {
    return handleCall("FT_SetUSBParameters", handle, {inSize, outSize}, [&](MpsseAdapter& adapter, CallRecord&) {
        adapter.usbInSize = inSize;
        adapter.usbOutSize = outSize;
        return Status{FTEMU_OK};
    });
}

Status FT_SetBaudRate(void* handle, Dword baud) {
    return handleCall("FT_SetBaudRate", handle, {baud}, [](MpsseAdapter&, CallRecord&) { return Status{FTEMU_OK}; });
}

Status FT_SetDataCharacteristics(void* handle, unsigned char word, unsigned char stop, unsigned char parity) {
    return handleCall("FT_SetDataCharacteristics", handle, {word, stop, parity},
                      [](MpsseAdapter&, CallRecord&) { return Status{FTEMU_OK}; });
}

Status FT_SetFlowControl(void* handle, unsigned short flow, unsigned char xon, unsigned char xoff) {
    return handleCall("FT_SetFlowControl", handle, {flow, xon, xoff},
                      [](MpsseAdapter&, CallRecord&) { return Status{FTEMU_OK}; });
}

Status FT_SetChars(void* handle, unsigned char event, unsigned char eventEnable, unsigned char error,
                   unsigned char errorEnable) {
    return handleCall("FT_SetChars", handle, {event, eventEnable, error, errorEnable},
                      [](MpsseAdapter&, CallRecord&) { return Status{FTEMU_OK}; });
}

Status FT_GetModemStatus(void* handle, Dword* status) {
    return handleCall("FT_GetModemStatus", handle, {}, [&](MpsseAdapter&, CallRecord&) -> Status {
        if (status == nullptr) {
            return FTEMU_INVALID_PARAMETER;
        }
        *status = 0;
        return FTEMU_OK;
    });
}

Status FT_SetRts(void* handle) {
    return handleCall("FT_SetRts", handle, {}, [](MpsseAdapter&, CallRecord&) { return Status{FTEMU_OK}; });
}

Status FT_ClrRts(void* handle) {
    return handleCall("FT_ClrRts", handle, {}, [](MpsseAdapter&, CallRecord&) { return Status{FTEMU_OK}; });
}

Status FT_GetStatus(void* handle, Dword* rxBytes, Dword* txBytes, Dword* events) {
    return handleCall("FT_GetStatus", handle, {}, [&](MpsseAdapter& adapter, CallRecord& record) -> Status {
        if (rxBytes == nullptr || txBytes == nullptr || events == nullptr) {
            return FTEMU_INVALID_PARAMETER;
        }
        *rxBytes = adapter.readable();
        *txBytes = 0;
        *events = 0;
        record.result = *rxBytes;
        return FTEMU_OK;
    });
}

Status FT_GetLibraryVersion(Dword* version) {
    return guarded([&]() -> Status {
        Emulator& emulator = Emulator::instance();
        CallRecord record;
        record.function = "FT_GetLibraryVersion";
        Status status = emulator.plannedFailure(record.function);
        if (status == FTEMU_OK) {
            if (version == nullptr) {
                status = FTEMU_INVALID_PARAMETER;
            } else {
                *version = emulator.libraryVersion;
                record.result = *version;
            }
        }
        record.status = status;
        emulator.calls.push_back(std::move(record));
        return status;
    });
}

}  // extern "C"
