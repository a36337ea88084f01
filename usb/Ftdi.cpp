#include "usb/Ftdi.h"

#include "foundation/DynamicLibraryException.h"

#include <cstring>
#include <iterator>
#include <stdexcept>

namespace {

// Widths of the Linux driver: 32-bit status and counts, a pointer-sized handle.
using Handle = void*;
using Dword = uint32_t;
using Status = Ftdi::Status;

using FtOpenEx = Status (*)(void*, Dword, Handle*);
using FtHandleOnly = Status (*)(Handle);
using FtRead = Status (*)(Handle, void*, Dword, Dword*);
using FtWrite = Status (*)(Handle, void*, Dword, Dword*);
using FtOneDword = Status (*)(Handle, Dword);
using FtTwoDwords = Status (*)(Handle, Dword, Dword);
using FtDwordOut = Status (*)(Handle, Dword*);
using FtOneByte = Status (*)(Handle, unsigned char);
using FtTwoBytes = Status (*)(Handle, unsigned char, unsigned char);
using FtByteOut = Status (*)(Handle, unsigned char*);
using FtGetDeviceInfo = Status (*)(Handle, Dword*, Dword*, char*, char*, void*);
using FtThreeBytes = Status (*)(Handle, unsigned char, unsigned char, unsigned char);
using FtFlowControl = Status (*)(Handle, unsigned short, unsigned char, unsigned char);
using FtFourBytes = Status (*)(Handle, unsigned char, unsigned char, unsigned char, unsigned char);
using FtGetStatus = Status (*)(Handle, Dword*, Dword*, Dword*);
using FtLibraryVersion = Status (*)(Dword*);

constexpr const char* kFunctionNames[] = {
    "FT_OpenEx", "FT_Close", "FT_Read", "FT_Write", "FT_Purge", "FT_SetTimeouts",
    "FT_GetQueueStatus", "FT_SetLatencyTimer", "FT_SetBitMode", "FT_GetBitMode",
    "FT_GetDeviceInfo", "FT_GetDriverVersion", "FT_ResetDevice", "FT_SetUSBParameters",
    "FT_SetBaudRate", "FT_SetDataCharacteristics", "FT_SetFlowControl", "FT_SetChars",
    "FT_GetModemStatus", "FT_SetRts", "FT_ClrRts", "FT_GetStatus", "FT_GetLibraryVersion",
};
static_assert(std::size(kFunctionNames) == static_cast<std::size_t>(Ftdi::Function::Count));

// The counts in this interface are `unsigned int`, the driver's are 32-bit.
static_assert(sizeof(unsigned int) == sizeof(Dword));

}  // namespace

const std::vector<std::string> Ftdi::_ftd2xxLibPath{"libftd2xx.so"};

const char* Ftdi::functionName(Function function) {
    return kFunctionNames[static_cast<std::size_t>(function)];
}

Ftdi::Ftdi() {
    for (const auto& path : _ftd2xxLibPath) {
        if (module_.open(path)) {
            return;
        }
    }
    throw dynamic_library::LibraryFileNotFoundException(_ftd2xxLibPath.front());
}

Ftdi::~Ftdi() = default;

template <typename Fn>
Fn Ftdi::resolve(Function function) {
    void*& slot = slots_[static_cast<std::size_t>(function)];
    if (slot == nullptr) {
        slot = module_.symbol(functionName(function));
        if (slot == nullptr) {
            throw std::runtime_error(std::string(" dynamicLibSym error: ") + functionName(function));
        }
    }
    Fn fn = nullptr;
    static_assert(sizeof(fn) == sizeof(slot));
    std::memcpy(&fn, &slot, sizeof(fn));
    return fn;
}

Status Ftdi::open(const char* description) {
    constexpr Dword openByDescription = 2;
    // FT_Close is looked up now (a missing one still fails only in close()): while the library
    // holding this code is being unloaded, lookups from it fail, and the adapter must be closed then.
    void*& closeSlot = slots_[static_cast<std::size_t>(Function::Close)];
    if (closeSlot == nullptr) {
        closeSlot = module_.symbol(functionName(Function::Close));
    }
    // The driver takes the description through an untyped argument.
    return resolve<FtOpenEx>(Function::OpenEx)(const_cast<char*>(description), openByDescription,
                                               &handle_);
}

Status Ftdi::close() {
    const auto fn = resolve<FtHandleOnly>(Function::Close);
    if (handle_ == nullptr) {
        return 0;
    }
    Handle handle = handle_;
    handle_ = nullptr;
    return fn(handle);
}

Status Ftdi::read(unsigned char* buffer, unsigned int count, unsigned int* received) {
    return resolve<FtRead>(Function::Read)(handle_, buffer, count, received);
}

Status Ftdi::write(void* buffer, unsigned int count, unsigned int* written) {
    return resolve<FtWrite>(Function::Write)(handle_, buffer, count, written);
}

Status Ftdi::purge(uint32_t mask) {
    return resolve<FtOneDword>(Function::Purge)(handle_, mask);
}

Status Ftdi::setTimeouts(uint32_t readMs, uint32_t writeMs) {
    return resolve<FtTwoDwords>(Function::SetTimeouts)(handle_, readMs, writeMs);
}

Status Ftdi::getQueueStatus(unsigned int* waiting) {
    return resolve<FtDwordOut>(Function::GetQueueStatus)(handle_, waiting);
}

Status Ftdi::setLatencyTimer(unsigned char ms) {
    return resolve<FtOneByte>(Function::SetLatencyTimer)(handle_, ms);
}

Status Ftdi::setBitMode(unsigned char mask, unsigned char mode) {
    return resolve<FtTwoBytes>(Function::SetBitMode)(handle_, mask, mode);
}

Status Ftdi::getBitMode(unsigned char* mode) {
    return resolve<FtByteOut>(Function::GetBitMode)(handle_, mode);
}

Status Ftdi::getDeviceInfo(uint32_t* type, unsigned int* id, char* serial, char* description,
                           void* reserved) {
    return resolve<FtGetDeviceInfo>(Function::GetDeviceInfo)(handle_, type, id, serial,
                                                             description, reserved);
}

Status Ftdi::getDriverVersion(unsigned int* version) {
    return resolve<FtDwordOut>(Function::GetDriverVersion)(handle_, version);
}

Status Ftdi::resetDevice() {
    return resolve<FtHandleOnly>(Function::ResetDevice)(handle_);
}

Status Ftdi::setUsbParameters(uint32_t inSize, uint32_t outSize) {
    return resolve<FtTwoDwords>(Function::SetUSBParameters)(handle_, inSize, outSize);
}

Status Ftdi::setBaudRate(uint32_t baud) {
    return resolve<FtOneDword>(Function::SetBaudRate)(handle_, baud);
}

Status Ftdi::setDataCharacteristics(unsigned char wordLength, unsigned char stopBits,
                                    unsigned char parity) {
    return resolve<FtThreeBytes>(Function::SetDataCharacteristics)(handle_, wordLength, stopBits,
                                                                   parity);
}

Status Ftdi::setFlowControl(unsigned short flowControl, unsigned char xon, unsigned char xoff) {
    return resolve<FtFlowControl>(Function::SetFlowControl)(handle_, flowControl, xon, xoff);
}

Status Ftdi::setChars(unsigned char event, unsigned char eventEnable, unsigned char error,
                      unsigned char errorEnable) {
    return resolve<FtFourBytes>(Function::SetChars)(handle_, event, eventEnable, error,
                                                    errorEnable);
}

Status Ftdi::getModemStatus(uint32_t* status) {
    return resolve<FtDwordOut>(Function::GetModemStatus)(handle_, status);
}

Status Ftdi::setRts() { return resolve<FtHandleOnly>(Function::SetRts)(handle_); }

Status Ftdi::clrRts() { return resolve<FtHandleOnly>(Function::ClrRts)(handle_); }

Status Ftdi::getStatus(unsigned int* rxBytes, unsigned int* txBytes, unsigned int* events) {
    return resolve<FtGetStatus>(Function::GetStatus)(handle_, rxBytes, txBytes, events);
}

Status Ftdi::getLibraryVersion(unsigned int* version) {
    return resolve<FtLibraryVersion>(Function::GetLibraryVersion)(version);
}
