// Exported QZX_* functions of the main library: the argument checks in their fixed order, the
// handle test, one call of the handle's device object. Nothing raises past this file.
#include "qzx/QZXinterface.h"

#include <cstdint>

#include "qzx/QZX.h"
#include "qzx/QZXHandleTable.h"
#include "qzx/QZXVersion.h"

namespace {

// Only the upper end is tested, so types 1 to 3 pass here as well and reach eSetInterface, which
// gives the result code for them.
constexpr uint32_t kLastInterfaceType = 6;
constexpr uint32_t kLastCfgIndex = 12;
constexpr uint32_t kLastParam = 123;
// Parameters 89 to 96 are refused by QZX_SetParam only; QZX_GetParam has no such test and lets
// them through.
constexpr uint32_t kFirstCommandParam = 89;
constexpr uint32_t kLastCommandParam = 96;
constexpr uint32_t kLastVerifyMode = eQZX_WRITE_VERIFY;
constexpr uint32_t kLastCommand = 6;
constexpr uint32_t kLastEdsParam = 96;
constexpr uint32_t kSensorLengthCfgs[] = {7, 8};
constexpr uint32_t kEdsStartRegister = 65;
// A start bank of 0 or 255 in register 65 means there are no EDS banks to copy after a load.
constexpr uint32_t kNoEdsBanks[] = {0, 255};
// Parameter 121 exists from the chip versions whose bits 6..2 lie above 0x48.
constexpr uint32_t kLateParam = 121;
constexpr uint32_t kVersionParam = 108;
// The mask drops bit 7 and bits 1 and 0 before the comparison: 0x4B becomes 0x48 and still lacks
// parameter 121, while 0x4C stays 0x4C and has it.
constexpr uint32_t kVersionFamilyMask = 0x7C;
constexpr uint32_t kLastVersionWithoutLateParam = 0x48;

// One table serves every exported function, and nothing here locks it, hence the rule that calls
// come from one thread at a time.
QZXHandleTable table;

// The one place where exceptions become codes: whatever escapes the device layer is a
// failure of the layers below.
template <typename Work>
int32_t boundary(Work&& work) noexcept {
    // The wrapper is noexcept, so an exception that got past the catch would end the process
    // instead of reaching a C caller. A std::bad_alloc from below, for instance, comes back as 13.
    try {
        return work();
    } catch (...) {
        return eQZX_BISS_FAILED;
    }
}

template <typename... Pointers>
bool anyNull(const Pointers*... pointers) {
    // The fold stops at the first null pointer; it compares addresses and never dereferences them.
    return ((pointers == nullptr) || ...);
}

const char* text(const char* given) { return given != nullptr ? given : ""; }

// work(device) for an open handle, else 1.
template <typename Work>
int32_t onDevice(uint32_t handle, Work&& work) {
    // The device is looked up again on each call and not kept, so a handle closed in between is
    // noticed here.
    QZXClass* device = table.pFind(handle);
    return device == nullptr ? eQZX_INVALID_HANDLE : work(*device);
}

// The handle test and then work(device), behind the boundary.
template <typename Work>
int32_t call(uint32_t handle, Work&& work) noexcept {
    // Capturing by reference is sound because the work runs to its end before this function
    // returns; no lambda outlives the arguments it refers to.
    return boundary([&] { return onDevice(handle, work); });
}

template <size_t N>
bool isOneOf(uint32_t value, const uint32_t (&list)[N]) {
    for (const uint32_t entry : list) {
        if (entry == value) {
            return true;
        }
    }
    return false;
}

// Tells whether parameter 121 must be refused for this device. It needs the device's version, so
// the callers can ask only after the handle test, unlike the plain range checks.
bool lateParamMissing(const QZXClass& device, uint32_t parameter) {
    if (parameter != kLateParam) {
        return false;
    }
    // Starting from 0 makes an unwritten version count as an old one: 0 is not above 0x48, so
    // parameter 121 is refused.
    uint32_t version = 0;
    // The qualified name picks the getter of the image class, so the version comes from the stored
    // registers and the chip is not read for it.
    device.QZXDataClass::eGetParam(kVersionParam, &version);
    return (version & kVersionFamilyMask) <= kLastVersionWithoutLateParam;
}

// The six converted values, or the three raw words, of one frame; nothing is written on failure.
int32_t readSensor(uint32_t handle, uint32_t (&raw)[3], uint32_t (&values)[QZX_SENS_VALUES]) {
    // A single eReadSens call fills both the raw words and the converted values, so they belong to
    // the same frame. Both callers pass local arrays and copy out only what they need.
    return onDevice(handle, [&](QZXClass& d) {
        return d.eReadSens(&raw[0], &raw[1], &raw[2], &values[0], &values[1], &values[2], &values[3], &values[4],
                           &values[5]);
    });
}

}  // namespace

extern "C" {

int32_t QZX_Open(uint32_t* handle) {
    if (anyNull(handle)) {
        return eQZX_INVALID_INDEX;
    }
    return boundary([&] { return table.eOpen(handle); });
}

int32_t QZX_Close(uint32_t handle) {
    // There is no onDevice step here, because the table takes the handle itself and its code is
    // returned as it is.
    return boundary([&] { return table.eClose(handle); });
}

int32_t QZX_SetInterface(uint32_t handle, uint32_t type, const char* deviceText) {
    // The type is judged before the handle: a type of 7 on a closed handle gives 4, not 1.
    if (type > kLastInterfaceType) {
        return eQZX_INVALID_INTERFACE;
    }
    return call(handle, [&](QZXClass& d) { return d.eSetInterface(type, text(deviceText)); });
}

int32_t QZX_GetInterface(uint32_t handle, uint32_t* type) {
    if (anyNull(type)) {
        return eQZX_INVALID_INDEX;
    }
    // A closed handle sets the type to 0, whereas most getters here leave the caller's word
    // untouched in that case.
    if (table.pFind(handle) == nullptr) {
        *type = 0;
        return eQZX_INVALID_HANDLE;
    }
    return call(handle, [&](QZXClass& d) { return d.eGetInterface(type, true); });
}

int32_t QZX_SetConfig(uint32_t handle, uint32_t index, uint32_t value) {
    if (index > kLastCfgIndex) {
        return eQZX_INVALID_INDEX;
    }
    // The index has been checked already, and the setter's own code is not passed on.
    return call(handle, [&](QZXClass& d) {
        d.eSetCfgValue(index, value);
        return eQZX_OK;
    });
}

int32_t QZX_GetConfig(uint32_t handle, uint32_t index, uint32_t* value) {
    if (anyNull(value)) {
        return eQZX_INVALID_INDEX;
    }
    if (index > kLastCfgIndex) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) {
        // Values 7 and 8 need bSetSensDatLen to run before the read, so that the getter returns
        // what that call leaves; the other indexes are read as stored.
        if (isOneOf(index, kSensorLengthCfgs)) {
            d.bSetSensDatLen();
        }
        return d.eGetCfgValue(index, value);
    });
}

int32_t QZX_SwitchToBiss(uint32_t handle, uint32_t mode, uint32_t* first, uint32_t* second) {
    if (anyNull(first, second)) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eSwitchToBiss(mode, first, second); });
}

int32_t QZX_Initialize(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eInitialize(); });
}

int32_t QZX_SetParam(uint32_t handle, uint32_t parameter, uint32_t value, uint32_t verify) {
    if (parameter > kLastParam || (parameter >= kFirstCommandParam && parameter <= kLastCommandParam)) {
        return eQZX_INVALID_INDEX;
    }
    // Without a device the version is unknown, so only verify can still be judged, and it ranks
    // above the handle: on a closed handle verify 3 gives 5, while parameter 121 with verify 1
    // gives 1.
    if (table.pFind(handle) == nullptr) {
        return verify > kLastVerifyMode ? eQZX_INVALID_INDEX : eQZX_INVALID_HANDLE;
    }
    return call(handle, [&](QZXClass& d) {
        // Both refusals come before eSetParam, so neither the image nor the chip is changed by
        // them.
        if (lateParamMissing(d, parameter) || verify > kLastVerifyMode) {
            return eQZX_INVALID_INDEX;
        }
        return d.eSetParam(parameter, value, verify);
    });
}

int32_t QZX_GetParam(uint32_t handle, uint32_t parameter, uint32_t* value) {
    if (anyNull(value)) {
        return eQZX_INVALID_INDEX;
    }
    if (parameter > kLastParam) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) {
        if (lateParamMissing(d, parameter)) {
            return eQZX_INVALID_INDEX;
        }
        return d.eGetParam(parameter, value);
    });
}

int32_t QZX_WriteParams(uint32_t handle, uint32_t verify, uint32_t* results) {
    if (anyNull(results)) {
        return eQZX_INVALID_INDEX;
    }
    // The caller's array must hold 63 words. Verify is handed on without the range check that
    // QZX_SetParam makes.
    return call(handle, [&](QZXClass& d) { return d.eWriteParams(verify, results); });
}

int32_t QZX_ReadParams(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eReadParams(); });
}

int32_t QZX_ReadStatusRegister(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eReadStatus(); });
}

int32_t QZX_ReadErrorRegister(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eReadError(); });
}

int32_t QZX_ReadVersionRegister(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eReadVersion(); });
}

int32_t QZX_WriteEeprom(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eWriteEeprom(); });
}

int32_t QZX_WriteCommand(uint32_t handle, uint32_t command) {
    if (command > kLastCommand) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eWriteCommand(command); });
}

int32_t QZX_ReadRaw(uint32_t handle, uint32_t* rawHigh, uint32_t* rawLow, uint32_t* dataLength) {
    if (anyNull(rawHigh, rawLow, dataLength)) {
        return eQZX_INVALID_INDEX;
    }
    // The frame goes into locals first, so a failed read leaves all three of the caller's words as
    // they were.
    return boundary([&] {
        uint32_t raw[3] = {};
        uint32_t values[QZX_SENS_VALUES] = {};
        const int32_t code = readSensor(handle, raw, values);
        if (code == eQZX_OK) {
            *rawHigh = raw[0];
            *rawLow = raw[1];
            *dataLength = raw[2];
        }
        return code;
    });
}

int32_t QZX_ReadSens(uint32_t handle, uint32_t* values) {
    if (anyNull(values)) {
        return eQZX_INVALID_INDEX;
    }
    return boundary([&] {
        uint32_t raw[3] = {};
        uint32_t converted[QZX_SENS_VALUES] = {};
        // The raw words are required by the shared reader but dropped here.
        const int32_t code = readSensor(handle, raw, converted);
        if (code == eQZX_OK) {
            for (uint32_t i = 0; i < QZX_SENS_VALUES; ++i) {
                values[i] = converted[i];
            }
        }
        return code;
    });
}

int32_t QZX_SaveParams(uint32_t handle, const char* file) {
    return call(handle, [&](QZXClass& d) {
        // The sync has to come first, so that the file holds the image as the sync leaves it. The
        // save runs even when the sync failed, and its error wins: save 22 with sync 24 returns
        // 22, save 0 with sync 24 returns 24 although the file was written.
        const QZX_ErrorEnum copied = d.eSyncQzxEds();
        const QZX_ErrorEnum saved = d.eSaveParam(text(file));
        return saved != eQZX_OK ? saved : copied;
    });
}

int32_t QZX_LoadParams(uint32_t handle, const char* file) {
    return call(handle, [&](QZXClass& d) {
        const QZX_ErrorEnum loaded = d.eLoadParam(text(file));
        // A failed load returns before any EDS work, so the banks are not synced from an image
        // that did not load properly.
        if (loaded != eQZX_OK) {
            return loaded;
        }
        // If the register read wrote nothing, the 0 stands and the load ends as one without EDS
        // banks.
        uint32_t startBank = 0;
        d.eGetRamValue(kEdsStartRegister, &startBank);
        if (isOneOf(startBank, kNoEdsBanks)) {
            return eQZX_OK;
        }
        // eUpdateEDS_BP follows the sync whether or not that succeeded, and the returned code is
        // the sync's.
        const QZX_ErrorEnum copied = d.eSyncBissEds();
        d.eUpdateEDS_BP();
        return copied;
    });
}

int32_t QZX_GetDLLVersion(uint32_t* version) {
    if (anyNull(version)) {
        return eQZX_INVALID_INDEX;
    }
    // The minor number comes first, and the caller's array must hold two words.
    version[0] = qzx2wq::Version::minorNumber;
    version[1] = qzx2wq::Version::majorNumber;
    return eQZX_OK;
}

int32_t QZX_SetRegister(uint32_t handle, uint32_t address, uint32_t value, uint32_t verify) {
    if (verify > kLastVerifyMode) {
        return eQZX_INVALID_INDEX;
    }
    // The address is not checked here; eSetRegister gets it unchanged and its code is returned.
    return call(handle, [&](QZXClass& d) { return d.eSetRegister(address, value, verify); });
}

int32_t QZX_GetRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    if (anyNull(value)) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eGetRegister(address, value); });
}

int32_t QZX_WriteRegister(uint32_t handle, uint32_t address, uint32_t* count, const uint32_t* data) {
    if (anyNull(count, data)) {
        return eQZX_INVALID_INDEX;
    }
    // The device method takes data before count, the reverse of this function's order. The final 0
    // marks the ordinary write; QZX_WriteRegisterSSI passes 1 to the same method.
    return call(handle, [&](QZXClass& d) { return d.eWriteRegister(address, data, count, 0); });
}

int32_t QZX_ReadRegister(uint32_t handle, uint32_t address, uint32_t* count, uint32_t* data) {
    if (anyNull(count, data)) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eReadRegister(address, data, count); });
}

int32_t QZX_SaveRegister(uint32_t handle, const char* file, uint32_t address, uint32_t* count,
                         const uint32_t* data) {
    if (anyNull(count, data)) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eSaveRegister(text(file), address, count, data); });
}

int32_t QZX_LoadRegister(uint32_t handle, const char* file, uint32_t address, uint32_t* count, uint32_t* data) {
    if (anyNull(count, data)) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eLoadRegister(text(file), address, count, data, false); });
}

int32_t QZX_SetEdsParam(uint32_t handle, uint32_t id, uint32_t value) {
    if (id > kLastEdsParam) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eSetEdsParam(id, value); });
}

int32_t QZX_GetEdsParam(uint32_t handle, uint32_t id, uint32_t* value) {
    if (anyNull(value)) {
        return eQZX_INVALID_INDEX;
    }
    *value = 0;
    // The result was zeroed just above, so a refused id or a closed handle leaves 0 in it.
    if (id > kLastEdsParam) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eGetEdsParam(id, value); });
}

int32_t QZX_ReadEdsParams(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eReadEdsParams(); });
}

int32_t QZX_WriteEdsParams(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eWriteEdsParams(); });
}

int32_t QZX_UpdateEDS(uint32_t handle) {
    return call(handle, [](QZXClass& d) { return d.eUpdateEds(); });
}

int32_t QZX_WriteRegisterSSI(uint32_t handle, uint32_t address, uint32_t* count, const uint32_t* data) {
    if (anyNull(count, data)) {
        return eQZX_INVALID_INDEX;
    }
    // Higher address bits are cut off without an error: 0x105 writes from register 5 on.
    constexpr uint32_t ssiAddressMask = 0xFF;
    return call(handle, [&](QZXClass& d) { return d.eWriteRegister(address & ssiAddressMask, data, count, 1); });
}

int32_t QZX_SetKq3uPins(uint32_t handle, uint32_t outputMask, uint32_t levelMask) {
    return call(handle, [&](QZXClass& d) { return d.eSetKQ3UPins(outputMask, levelMask); });
}

int32_t QZX_GetKq3uPins(uint32_t handle, uint32_t* outputMask, uint32_t* levelMask) {
    if (anyNull(outputMask, levelMask)) {
        return eQZX_INVALID_INDEX;
    }
    return call(handle, [&](QZXClass& d) { return d.eGetKQ3UPins(outputMask, levelMask); });
}

int32_t QZX_SaveMasterConfig(uint32_t handle, const char* file) {
    return call(handle, [&](QZXClass& d) { return d.eSaveMasterConfig(text(file)); });
}

int32_t QZX_GetInterfaceInfo(uint32_t handle, uint32_t index, char* info) {
    if (anyNull(info)) {
        return eQZX_INVALID_INDEX;
    }
    // The index is passed on unchecked, and the caller's buffer must have room for 100 bytes.
    return call(handle, [&](QZXClass& d) { return d.eGetInterfaceInfo(index, info); });
}

}  // extern "C"
