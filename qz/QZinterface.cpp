// Exported QZ_* functions of the older library: the table of device handles and the checks
// that run before a device object is reached.
#include "qz/QZinterface.h"

#include <array>
#include <memory>

#include "qz/QZClass.h"
#include "qz/QZErrorEnum.h"

namespace {

// Handles are slot numbers plus one, so 0 is never a valid handle.
constexpr uint32_t kSlots = 256;
constexpr uint32_t kMaxInterface = 5;
// This limit and the next must stay one below QZDataClass::kCfgValues and kParamCount.
constexpr uint32_t kMaxCfgIndex = 9;
constexpr uint32_t kMaxParameter = 83;
constexpr uint32_t kMaxVerify = 2;
constexpr uint32_t kVersionMinor = 4;
constexpr uint32_t kVersionMajor = 1;

struct DeviceTable {
    std::array<std::unique_ptr<QZClass>, kSlots> objects;
    std::array<uint8_t, kSlots> inUse{};
    uint32_t opened = 0;  // every slot from here on is free
};

DeviceTable& table() {
    static DeviceTable t;
    return t;
}

// The range test has to come first, since handle 0 would otherwise index far outside the arrays.
// Closed handles give nullptr as well.
QZClass* device(uint32_t handle) {
    DeviceTable& t = table();
    if (handle < 1 || handle > kSlots || t.inUse[handle - 1] == 0) {
        return nullptr;
    }
    return t.objects[handle - 1].get();
}

// The one place where nothing thrown inside passes the C boundary.
template <typename Work>
int32_t guarded(Work work) {
    // A C caller cannot handle a C++ exception, so even a failed allocation in QZ_Open comes out
    // as eQZ_BISS_FAILED.
    try {
        return static_cast<int32_t>(work());
    } catch (...) {
        return eQZ_BISS_FAILED;
    }
}

// Looks the handle up and runs work only on an open device. Argument checks in the exported
// functions run before this, so a bad index on a closed handle reports eQZ_INVALID_INDEX, not
// eQZ_INVALID_HANDLE.
template <typename Work>
int32_t withDevice(uint32_t handle, Work work) {
    return guarded([&]() -> int32_t {
        QZClass* const d = device(handle);
        return d == nullptr ? static_cast<int32_t>(eQZ_INVALID_HANDLE) : static_cast<int32_t>(work(*d));
    });
}

template <typename... P>
bool anyNull(const P*... pointers) {
    return ((pointers == nullptr) || ...);
}

}  // namespace

extern "C" {

// The next handle comes from opened alone: with handles 1 to 3 open, closing 2 leaves opened at 3
// and the next call gives 4, while closing 3 instead lets the next call give 3 again.
int32_t QZ_Open(uint32_t* handle) {
    if (anyNull(handle)) {
        return eQZ_INVALID_INDEX;
    }
    return guarded([&]() -> int32_t {
        DeviceTable& t = table();
        if (t.opened == 0) {
            t.inUse.fill(0);
        }
        if (t.opened >= kSlots) {
            return eQZ_BISS_FAILED;  // every slot counted: no handle, no object
        }
        const uint32_t slot = t.opened;
        t.objects[slot] = std::make_unique<QZClass>();
        *handle = slot + 1;
        t.inUse[slot] = 1;
        // The handle is already given out, and the slot is counted whatever code eOpen returns, so
        // after such an error the caller still holds a handle to close or to use with
        // QZ_SetInterface.
        const QZ_ErrorEnum opened = t.objects[slot]->eOpen();
        ++t.opened;
        return opened;
    });
}

int32_t QZ_Close(uint32_t handle) {
    return guarded([&]() -> int32_t {
        if (device(handle) == nullptr) {
            return eQZ_INVALID_HANDLE;
        }
        DeviceTable& t = table();
        t.inUse[handle - 1] = 0;
        t.objects[handle - 1].reset();
        // Only the topmost handle lowers the count, which keeps every slot from opened on free.
        if (handle == t.opened) {
            --t.opened;
        }
        return eQZ_OK;
    });
}

int32_t QZ_SetInterface(uint32_t handle, uint32_t interface_number,
                                                               const char* port) {
    if (anyNull(port)) {
        return eQZ_INVALID_INDEX;
    }
    if (interface_number > kMaxInterface) {
        return eQZ_INVALID_INTERFACE;
    }
    return withDevice(handle, [&](QZClass& d) {
        // Interface 0 skips the reopening; for the others a failed reopening ends the call before
        // the selection is tried.
        if (interface_number != 0) {
            // Every selection starts from a fresh master object.
            d.vCloseBiss();
            const QZ_ErrorEnum opened = d.eOpen();
            if (opened != eQZ_OK) {
                return opened;
            }
        }
        return d.eSetInterface(interface_number, port);
    });
}

int32_t QZ_GetInterface(uint32_t handle, uint32_t* interface_number) {
    if (anyNull(interface_number)) {
        return eQZ_INVALID_INDEX;
    }
    // Looked up here as well as in withDevice, so that the caller reads interface 0 for an unknown
    // handle instead of an old value.
    if (device(handle) == nullptr) {
        *interface_number = 0;
        return eQZ_INVALID_HANDLE;
    }
    return withDevice(handle, [&](QZClass& d) { return d.eGetInterface(interface_number, true); });
}

// Changes the host-side value only. Values 5, 8 and 9, for instance, are read by
// convertSensorFrame on each call, so a change counts from the next conversion.
int32_t QZ_SetConfig(uint32_t handle, uint32_t index, uint32_t value) {
    if (index > kMaxCfgIndex) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle, [&](QZClass& d) { return d.data().eSetCfgValue(index, value); });
}

// The value is set to 0 before the index and the handle are checked, so those errors leave 0
// behind; QZ_GetParam has no such step.
int32_t QZ_GetConfig(uint32_t handle, uint32_t index, uint32_t* value) {
    if (anyNull(value)) {
        return eQZ_INVALID_INDEX;
    }
    *value = 0;
    if (index > kMaxCfgIndex) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle, [&](QZClass& d) { return d.data().eGetCfgValue(index, value); });
}

int32_t QZ_SetParam(uint32_t handle, uint32_t parameter, uint32_t value,
                                                           uint32_t verify) {
    if (parameter > kMaxParameter || verify > kMaxVerify) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle, [&](QZClass& d) { return d.eSetParam(parameter, value, verify); });
}

int32_t QZ_GetParam(uint32_t handle, uint32_t parameter, uint32_t* value) {
    if (anyNull(value) || parameter > kMaxParameter) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle, [&](QZClass& d) { return d.eGetParam(parameter, value); });
}

int32_t QZ_ReadParams(uint32_t handle) {
    return withDevice(handle, [](QZClass& d) { return d.eReadParams(); });
}

// Even without verifying, results must not be null, since the check does not look at verify.
int32_t QZ_WriteParams(uint32_t handle, uint32_t verify, uint32_t* results) {
    if (anyNull(results)) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle, [&](QZClass& d) { return d.eWriteParams(verify, results); });
}

int32_t QZ_Initialize(uint32_t handle) {
    return withDevice(handle, [](QZClass& d) { return d.eInitialize(); });
}

int32_t QZ_ReadSens(uint32_t handle, uint32_t* values) {
    if (anyNull(values)) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle,
                      [&](QZClass& d) { return d.eReadSens(&values[0], &values[1], &values[2], &values[3], &values[4]); });
}

int32_t QZ_WriteEeprom(uint32_t handle) {
    return withDevice(handle, [](QZClass& d) { return d.eWriteEeprom(); });
}

// Needs no handle, so it can be called before QZ_Open.
int32_t QZ_GetDLLVersion(uint32_t* version) {
    if (anyNull(version)) {
        return eQZ_INVALID_INDEX;
    }
    version[0] = kVersionMinor;
    version[1] = kVersionMajor;
    return eQZ_OK;
}

int32_t QZ_ReadStatusRegister(uint32_t handle) {
    return withDevice(handle, [](QZClass& d) { return d.eReadStatus(); });
}

int32_t QZ_ReadErrorRegister(uint32_t handle) {
    return withDevice(handle, [](QZClass& d) { return d.eReadError(); });
}

int32_t QZ_ReadVersionRegister(uint32_t handle) {
    return withDevice(handle, [](QZClass& d) { return d.eReadVersion(); });
}

int32_t QZ_SetRegister(uint32_t handle, uint32_t address, uint32_t value,
                                                              uint32_t verify) {
    if (verify > kMaxVerify) {
        return eQZ_INVALID_INDEX;
    }
    // Upper bits are dropped without an error: address 0x105 with value 0x1FF becomes register 5
    // with 0xFF.
    return withDevice(handle, [&](QZClass& d) { return d.eSetRegister(address & 0xFF, value & 0xFF, verify); });
}

int32_t QZ_GetRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    if (anyNull(value)) {
        return eQZ_INVALID_INDEX;
    }
    // Reads the image, not the chip. Masking still lets 128 to 255 through, and eGetRamValue
    // refuses those with eQZ_INVALID_ADDRESS.
    return withDevice(handle, [&](QZClass& d) { return d.data().eGetRamValue(address & 0xFF, value); });
}

int32_t QZ_WriteRegister(uint32_t handle, uint32_t address, uint32_t* count,
                                                                uint32_t* data) {
    if (anyNull(count, data)) {
        return eQZ_INVALID_INDEX;
    }
    // The device method takes data before count, the reverse of the exported order; both are
    // uint32_t pointers, so the compiler would not notice a swap.
    return withDevice(handle, [&](QZClass& d) { return d.eWriteRegister(address & 0xFF, data, count); });
}

int32_t QZ_ReadRegister(uint32_t handle, uint32_t address, uint32_t* count,
                                                               uint32_t* data) {
    if (anyNull(count, data)) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle, [&](QZClass& d) { return d.eReadRegister(address & 0xFF, data, count); });
}

int32_t QZ_SaveParams(uint32_t handle, const char* file) {
    if (anyNull(file)) {
        return eQZ_INVALID_INDEX;
    }
    // Saves the image as it stands, without reading the chip first, and also sets register 50 in
    // it.
    return withDevice(handle, [&](QZClass& d) { return d.data().eSaveParam(file); });
}

int32_t QZ_LoadParams(uint32_t handle, const char* file) {
    if (anyNull(file)) {
        return eQZ_INVALID_INDEX;
    }
    // Replaces registers in the image only; QZ_WriteParams is the call that carries registers 0 to
    // 49 to the chip.
    return withDevice(handle, [&](QZClass& d) { return d.data().eLoadParam(file); });
}

int32_t QZ_SaveMasterConfig(uint32_t handle, const char* file) {
    if (anyNull(file)) {
        return eQZ_INVALID_INDEX;
    }
    return withDevice(handle, [&](QZClass& d) { return d.eSaveMasterConfig(file); });
}

}  // extern "C"
