/*
 * Maps each error kind to a number, a category and a hint, and gives each kind its own exception
 * type. A VxError looks up its row in errorKindTable while it is constructed and copies it into
 * the public fields of VxException, where a handler reads them or packs them with word(). The
 * lookup is a plain index by kind, so a compile-time check keeps the rows in the order of the
 * enumerators. what() is not overridden; the texts are in hint and details.
 */
#pragma once
// Errors reported to the host: a number, a class and a fixed hint per kind.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

namespace qarn {

// The enumerator's value is the row index in errorKindTable, not the reported code: EdsUndefined
// is 20 here but reports 21. A new kind needs a row at the same place in the table.
enum class ErrorKind {
    NoException,
    InvalidHandle,
    InterfaceDriverNotFound,
    InterfaceNotFound,
    InvalidInterface,
    InvalidParameter,
    InvalidAddress,
    InvalidValue,
    UsbError,
    FileNotFound,
    InvalidFile,
    VerifyFailed,
    MasterCommFailed,
    Timeout,
    RegError,
    CommFailed,
    // From this kind on, value and code part ways: this is 16 but reports 15, the same code and
    // category as CommFailed. Only the type or the hint tells the two apart.
    UnhandledException,
    InvalidNumberOfBytes,
    AgsFailed,
    UsbDataLoss,
    EdsUndefined,
    InvalidEds,
    InvalidEdsCheckSum,
    RegCommFailed,
    // Keep this one last: the row count is checked against it, 24 + 1 = 25 rows.
    OutOfMemory,
};

struct ErrorKindInfo {
    // Not needed for the lookup itself; it lets the order check compare a row with its place.
    ErrorKind kind;
    int16_t code;
    int16_t category;
    // Points to a string literal, so it stays valid for the whole run.
    const char* hint;
};

// Indexed by ErrorKind.
inline constexpr ErrorKindInfo errorKindTable[] = {
    {ErrorKind::NoException, 0, 0, "OK"},
    {ErrorKind::InvalidHandle, 1, 3, "Use the handle returned by the Open function."},
    {ErrorKind::InterfaceDriverNotFound, 2, 4, "Device driver not found."},
    {ErrorKind::InterfaceNotFound, 3, 4, "Interface not found. Check wire connections and power supply."},
    {ErrorKind::InvalidInterface, 4, 5, "Interface not specified."},
    {ErrorKind::InvalidParameter, 5, 3, "Parameter not specified."},
    {ErrorKind::InvalidAddress, 6, 3, "Address out of range."},
    {ErrorKind::InvalidValue, 7, 4, "Value out of range."},
    {ErrorKind::UsbError, 8, 5, "Check USB to interface connection."},
    {ErrorKind::FileNotFound, 9, 4, "Check if file exists."},
    {ErrorKind::InvalidFile, 10, 4, "Check file format."},
    {ErrorKind::VerifyFailed, 11, 5, "Check device connection."},
    {ErrorKind::MasterCommFailed, 12, 5, "Failed communication to BiSS master, check the selected interface."},
    {ErrorKind::Timeout, 13, 5, "BiSS communication failed, check wire connections and power supply."},
    {ErrorKind::RegError, 14, 5, "Register communication failed, the slave has rejected the access to the register."},
    {ErrorKind::CommFailed, 15, 5, "BiSS communication failed, check device connection and frame configuration (e.g. CRC polynomial)."},
    {ErrorKind::UnhandledException, 15, 5, "Unhandled exception."},
    {ErrorKind::InvalidNumberOfBytes, 16, 3, "Parameter pulNumberOfBytes > eBISS_MAX_REGCNT value."},
    {ErrorKind::AgsFailed, 17, 3, "Frame Repetition Rate is to high."},
    {ErrorKind::UsbDataLoss, 19, 4, "Slow down the Frame Repetition Rate (eBISS_FREQ_AGS)and/or reduce the system load of your PC."},
    {ErrorKind::EdsUndefined, 21, 4, "Eds undefined."},
    {ErrorKind::InvalidEds, 22, 4, "Invalid Eds."},
    {ErrorKind::InvalidEdsCheckSum, 23, 4, "Invalid Eds."},
    {ErrorKind::RegCommFailed, 24, 5, "Register communication failed, check device connection and frame configuration."},
    {ErrorKind::OutOfMemory, 27, 5, "Insufficient memory on PC."},
};

// errorKindInfo indexes the table by kind: every row must sit at its own kind's place.
constexpr bool errorKindTableInKindOrder() {
    constexpr size_t rows = sizeof(errorKindTable) / sizeof(errorKindTable[0]);
    // Compared first, so that a missing or surplus row fails even when the rows present are in
    // order.
    if (rows != static_cast<size_t>(ErrorKind::OutOfMemory) + 1) {
        return false;
    }
    for (size_t i = 0; i < rows; ++i) {
        // Two swapped rows would give each kind the other's code and hint; this finds them.
        if (static_cast<size_t>(errorKindTable[i].kind) != i) {
            return false;
        }
    }
    return true;
}
// Stops the build on a mismatch, so errorKindInfo needs no search at run time.
static_assert(errorKindTableInKindOrder(), "errorKindTable rows out of ErrorKind order");

// No range check: kind must be one of the enumerators, since a number cast from outside would
// index past the table.
constexpr const ErrorKindInfo& errorKindInfo(ErrorKind kind) {
    return errorKindTable[static_cast<int>(kind)];
}

// Members are public: handlers read them directly.
class VxException : public std::exception {
public:
    explicit VxException(const std::string& detailsText) : details(detailsText) {}
    explicit VxException(const std::string&& detailsText) : details(detailsText) {}

    // Code in the low half, category in the high half.
    uint32_t word() const {
        // The casts to uint16_t keep a negative half from spreading its sign bits over the other.
        // InvalidHandle, with category 3 and code 1, gives 0x00030001.
        return (static_cast<uint32_t>(static_cast<uint16_t>(category)) << 16) |
               static_cast<uint16_t>(code);
    }

    // These defaults stay in a VxException built directly; a VxError overwrites code, category and
    // hint.
    int16_t code = 0;
    int16_t category = 0;
    std::string hint = "No error.";
    std::string details;

protected:
    // Leaves details alone, so the text given to the constructor survives.
    void setKind(const ErrorKindInfo& info) {
        code = info.code;
        category = info.category;
        hint = info.hint;
    }
};

// One class per error kind, each derived directly from VxException.
template <ErrorKind Kind>
class VxError : public VxException {
public:
    // The base is built first with the default hint, then the row for Kind replaces it. The kinds
    // are sibling types: a handler for one does not catch another, while one for VxException
    // catches them all.
    explicit VxError(const std::string& detailsText = {}) : VxException(detailsText) {
        setKind(errorKindInfo(Kind));
    }
};

using NoException = VxError<ErrorKind::NoException>;
using InvalidHandle = VxError<ErrorKind::InvalidHandle>;
using InterfaceDriverNotFound = VxError<ErrorKind::InterfaceDriverNotFound>;
using InterfaceNotFound = VxError<ErrorKind::InterfaceNotFound>;
using InvalidInterface = VxError<ErrorKind::InvalidInterface>;
using InvalidParameter = VxError<ErrorKind::InvalidParameter>;
using InvalidAddress = VxError<ErrorKind::InvalidAddress>;
using InvalidValue = VxError<ErrorKind::InvalidValue>;
using UsbError = VxError<ErrorKind::UsbError>;
using FileNotFound = VxError<ErrorKind::FileNotFound>;
using InvalidFile = VxError<ErrorKind::InvalidFile>;
using VerifyFailed = VxError<ErrorKind::VerifyFailed>;
using MasterCommFailed = VxError<ErrorKind::MasterCommFailed>;
using Timeout = VxError<ErrorKind::Timeout>;
using RegError = VxError<ErrorKind::RegError>;
using CommFailed = VxError<ErrorKind::CommFailed>;
using UnhandledException = VxError<ErrorKind::UnhandledException>;
using InvalidNumberOfBytes = VxError<ErrorKind::InvalidNumberOfBytes>;
using AgsFailed = VxError<ErrorKind::AgsFailed>;
using UsbDataLoss = VxError<ErrorKind::UsbDataLoss>;
using EdsUndefined = VxError<ErrorKind::EdsUndefined>;
using InvalidEds = VxError<ErrorKind::InvalidEds>;
using InvalidEdsCheckSum = VxError<ErrorKind::InvalidEdsCheckSum>;
using RegCommFailed = VxError<ErrorKind::RegCommFailed>;
using OutOfMemory = VxError<ErrorKind::OutOfMemory>;

}  // namespace qarn
