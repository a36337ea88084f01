/*
 * Numbers the outcomes of the QZ device layer; exported functions return them as plain int32_t, so
 * they must stay equal to QZ_ResultCode in qz/QZinterface.h. 14 is unassigned.
 */
#pragma once
// Result codes of the QZ device layer and its exports.

#include <cstdint>

enum QZ_ErrorEnum : int32_t {
    eQZ_OK = 0,
    eQZ_INVALID_HANDLE = 1,
    eQZ_DRIVER_MISSING = 2,
    eQZ_INTERFACE_NOT_FOUND = 3,
    eQZ_INVALID_INTERFACE = 4,
    eQZ_INVALID_INDEX = 5,
    eQZ_INVALID_ADDRESS = 6,
    eQZ_INVALID_VALUE = 7,
    eQZ_USB_FAILED = 8,
    eQZ_FILE_OPEN_FAILED = 9,
    eQZ_FILE_FORMAT = 10,
    eQZ_VERIFY_FAILED = 11,
    eQZ_MASTER_COMM_FAILED = 12,
    eQZ_BISS_FAILED = 13,
    eQZ_MASTER_NOT_SUPPORTED = 15,
    eQZ_NO_INTERFACE = 16,
    eQZ_INTERFACE_WARNING = 17,
};
