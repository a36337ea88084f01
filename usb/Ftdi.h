#pragma once
// The one door to the FTDI D2XX driver library, bound at run time.

#include "platform/DynamicLibrary.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Loads the D2XX library on construction, resolves each driver function by
// name the first time it is needed and passes every call through unchanged.
// Every operation returns the driver's status (0 = success) and checks nothing.
class Ftdi {
public:
    using Status = uint32_t;

    // Throws dynamic_library::LibraryFileNotFoundException when no file of
    // _ftd2xxLibPath loads.
    Ftdi();
    // Unloads the library; does not close the device (the owner calls close()).
    ~Ftdi();
    Ftdi(const Ftdi&) = delete;
    Ftdi& operator=(const Ftdi&) = delete;

    // A missing driver function throws std::runtime_error
    // " dynamicLibSym error: <name>" from the first operation that needs it.
    Status open(const char* description);
    Status close();
    Status read(unsigned char* buffer, unsigned int count, unsigned int* received);
    Status write(void* buffer, unsigned int count, unsigned int* written);
    Status purge(uint32_t mask);
    Status setTimeouts(uint32_t readMs, uint32_t writeMs);
    Status getQueueStatus(unsigned int* waiting);
    Status setLatencyTimer(unsigned char ms);
    Status setBitMode(unsigned char mask, unsigned char mode);
    Status getBitMode(unsigned char* mode);
    Status getDeviceInfo(uint32_t* type, unsigned int* id, char* serial, char* description,
                         void* reserved);
    Status getDriverVersion(unsigned int* version);
    Status resetDevice();
    Status setUsbParameters(uint32_t inSize, uint32_t outSize);
    Status setBaudRate(uint32_t baud);
    Status setDataCharacteristics(unsigned char wordLength, unsigned char stopBits,
                                  unsigned char parity);
    Status setFlowControl(unsigned short flowControl, unsigned char xon, unsigned char xoff);
    Status setChars(unsigned char event, unsigned char eventEnable, unsigned char error,
                    unsigned char errorEnable);
    Status getModemStatus(uint32_t* status);
    Status setRts();
    Status clrRts();
    Status getStatus(unsigned int* rxBytes, unsigned int* txBytes, unsigned int* events);
    Status getLibraryVersion(unsigned int* version);

    bool isOpen() const { return handle_ != nullptr; }

    // File names tried in order; a bare name leaves the search to the system.
    static const std::vector<std::string> _ftd2xxLibPath;

    // The driver functions, in slot order.
    enum class Function : std::size_t {
        OpenEx, Close, Read, Write, Purge, SetTimeouts, GetQueueStatus, SetLatencyTimer,
        SetBitMode, GetBitMode, GetDeviceInfo, GetDriverVersion, ResetDevice, SetUSBParameters,
        SetBaudRate, SetDataCharacteristics, SetFlowControl, SetChars, GetModemStatus, SetRts,
        ClrRts, GetStatus, GetLibraryVersion,
        Count
    };
    static const char* functionName(Function function);

private:
    template <typename Fn>
    Fn resolve(Function function);

    platform::DynamicLibrary module_;
    void* handle_ = nullptr;
    std::array<void*, static_cast<std::size_t>(Function::Count)> slots_{};
};
