#pragma once
// Result codes of the older library's BiSS master library. Every operation of the library
// reports one of them; no exception leaves it.

#include <cstdint>
#include <string_view>

enum BISS_ErrorEnum : uint32_t {
    eBISS_OK = 0,
    eBISS_INVALID_HANDLE = 1,
    eBISS_DRIVER_MISSING = 2,
    eBISS_ADAPTER_NOT_FOUND = 3,
    eBISS_INVALID_INTERFACE = 4,
    eBISS_INVALID_INDEX = 5,
    eBISS_INVALID_ADDRESS = 6,
    eBISS_INVALID_VALUE = 7,
    eBISS_FTDI_FAILED = 8,
    eBISS_FILE_OPEN_FAILED = 9,
    eBISS_FILE_FORMAT = 10,
    eBISS_VERIFY_FAILED = 11,
    eBISS_COMM_FAILED = 12,
    eBISS_TIMEOUT = 13,
    eBISS_REGISTER_ERROR = 14,
    eBISS_FRAME_ERROR = 15,
    eBISS_INVALID_BYTE_COUNT = 16,
    eBISS_SERIES_ERROR = 17,
    eBISS_USBIO_WARNING = 18,
    eBISS_SHORT_TRANSFER = 19,
    eBISS_CREATE_FAILED = 20,
    eBISS_EDS_START_BANK = 21,
    eBISS_EDS_BANK = 22,
    eBISS_EDS_CHECKSUM = 23,
};

struct BissErrorInfo {
    BISS_ErrorEnum code;
    std::string_view name;
};

// One row per code, in code order.
inline constexpr BissErrorInfo kBissErrors[] = {
    {eBISS_OK, "eBISS_OK"},
    {eBISS_INVALID_HANDLE, "eBISS_INVALID_HANDLE"},
    {eBISS_DRIVER_MISSING, "eBISS_DRIVER_MISSING"},
    {eBISS_ADAPTER_NOT_FOUND, "eBISS_ADAPTER_NOT_FOUND"},
    {eBISS_INVALID_INTERFACE, "eBISS_INVALID_INTERFACE"},
    {eBISS_INVALID_INDEX, "eBISS_INVALID_INDEX"},
    {eBISS_INVALID_ADDRESS, "eBISS_INVALID_ADDRESS"},
    {eBISS_INVALID_VALUE, "eBISS_INVALID_VALUE"},
    {eBISS_FTDI_FAILED, "eBISS_FTDI_FAILED"},
    {eBISS_FILE_OPEN_FAILED, "eBISS_FILE_OPEN_FAILED"},
    {eBISS_FILE_FORMAT, "eBISS_FILE_FORMAT"},
    {eBISS_VERIFY_FAILED, "eBISS_VERIFY_FAILED"},
    {eBISS_COMM_FAILED, "eBISS_COMM_FAILED"},
    {eBISS_TIMEOUT, "eBISS_TIMEOUT"},
    {eBISS_REGISTER_ERROR, "eBISS_REGISTER_ERROR"},
    {eBISS_FRAME_ERROR, "eBISS_FRAME_ERROR"},
    {eBISS_INVALID_BYTE_COUNT, "eBISS_INVALID_BYTE_COUNT"},
    {eBISS_SERIES_ERROR, "eBISS_SERIES_ERROR"},
    {eBISS_USBIO_WARNING, "eBISS_USBIO_WARNING"},
    {eBISS_SHORT_TRANSFER, "eBISS_SHORT_TRANSFER"},
    {eBISS_CREATE_FAILED, "eBISS_CREATE_FAILED"},
    {eBISS_EDS_START_BANK, "eBISS_EDS_START_BANK"},
    {eBISS_EDS_BANK, "eBISS_EDS_BANK"},
    {eBISS_EDS_CHECKSUM, "eBISS_EDS_CHECKSUM"},
};

// The code's name; empty for a value the library never produces.
constexpr std::string_view bissErrorName(uint32_t code) {
    for (const BissErrorInfo& e : kBissErrors) {
        if (e.code == code) {
            return e.name;
        }
    }
    return {};
}
