#include "qz/src/BissHandles.h"

#include <array>
#include <vector>
#include <memory>

#include "qz/src/BissClass.h"
#include "qz/src/SlaveTextTables.h"

namespace {

constexpr uint32_t kSlots = 256;
constexpr uint32_t kSettings = 18;
constexpr uint32_t kMaxInterface = 6;
constexpr uint32_t kMaxContents = 64;  // each content is a record of its own
constexpr uint32_t kContentCountParam = 3;
constexpr uint32_t kLengthParam = 0;

struct HandleTable {
    std::array<std::unique_ptr<BissClass>, kSlots> objects;
    std::array<bool, kSlots> inUse{};
    uint32_t issued = 0;
};

HandleTable& table() {
    static HandleTable t;
    return t;
}

BissClass* object(uint32_t handle) {
    HandleTable& t = table();
    if (handle < 1 || handle > kSlots || !t.inUse[handle - 1]) {
        return nullptr;
    }
    return t.objects[handle - 1].get();
}

// Runs work on the handle's object; nothing thrown inside leaves a handle function.
template <typename Work>
uint32_t withObject(uint32_t handle, Work work) {
    BissClass* const o = object(handle);
    if (o == nullptr) {
        return eBISS_INVALID_HANDLE;
    }
    try {
        return static_cast<uint32_t>(work(*o));
    } catch (...) {
        return eBISS_COMM_FAILED;
    }
}

struct CodeMapping {
    uint32_t in;
    uint32_t out;
};
constexpr CodeMapping kCodeMapping[] = {{0, 0}, {1, 1},  {2, 3},   {3, 3},   {4, 2},   {5, 7},  {6, 7},
                                        {7, 7}, {8, 12}, {12, 4}, {13, 9}, {14, 10}, {15, 11}};
constexpr uint32_t kOtherCode = 12;

// Master identification values that replace settings of the configuration object.
constexpr uint32_t kVersionIndex = 0;
constexpr uint32_t kRevisionIndex = 1;
constexpr uint32_t kMaxSlavesIndex = 13;
constexpr uint32_t kMaxRegistersIndex = 14;

}  // namespace

BissClass* bissm::pGetObject(uint32_t handle) { return object(handle); }

uint32_t bissm::eMapErrorCode(uint32_t code) {
    for (const CodeMapping& m : kCodeMapping) {
        if (m.in == code) {
            return m.out;
        }
    }
    return kOtherCode;
}

uint32_t BISSM_Open(uint32_t* handle) {
    HandleTable& t = table();
    if (handle == nullptr) {
        return eBISS_INVALID_HANDLE;
    }
    if (t.issued == 0) {
        t.inUse.fill(false);
    }
    if (t.issued >= kSlots) {
        return eBISS_INVALID_HANDLE;  // every slot issued: the table is never overrun
    }
    try {
        t.objects[t.issued] = std::make_unique<BissClass>();
    } catch (...) {
        return eBISS_CREATE_FAILED;
    }
    *handle = t.issued + 1;
    t.inUse[t.issued] = true;
    ++t.issued;
    return eBISS_OK;
}

uint32_t BISSM_Close(uint32_t handle) {
    const uint32_t result = withObject(handle, [](BissClass& o) { return o.eSetInterface(0, ""); });
    if (object(handle) == nullptr) {
        return result;
    }
    HandleTable& t = table();
    t.inUse[handle - 1] = false;
    t.objects[handle - 1].reset();
    if (handle == t.issued) {
        --t.issued;
    }
    return result;
}

uint32_t BISSM_SetInterface(uint32_t handle, uint32_t interface, const char* port) {
    if (interface > kMaxInterface) {
        return eBISS_INVALID_INTERFACE;
    }
    return withObject(handle, [&](BissClass& o) { return o.eSetInterface(interface, port != nullptr ? port : ""); });
}

uint32_t BISSM_GetInterface(uint32_t handle, uint32_t* interface) {
    if (interface == nullptr) {
        return eBISS_INVALID_INDEX;
    }
    *interface = 0;
    return withObject(handle, [&](BissClass& o) { return o.eGetInterface(interface); });
}

uint32_t BISSM_SetComParam(uint32_t handle, uint32_t index, uint32_t value) {
    return withObject(handle, [&](BissClass& o) {
        return index >= kSettings ? eBISS_INVALID_INDEX : o.config().eSetSetting(index, value);
    });
}

uint32_t BISSM_GetComParam(uint32_t handle, uint32_t index, uint32_t* value) {
    if (value == nullptr) {
        return eBISS_INVALID_INDEX;
    }
    *value = 0;
    return withObject(handle, [&](BissClass& o) {
        if (index >= kSettings) {
            return eBISS_INVALID_INDEX;
        }
        uint32_t maxSlaves = 0;
        uint32_t maxRegisters = 0;
        uint32_t version = 0;
        uint32_t revision = 0;
        switch (index) {
            case kVersionIndex:
            case kRevisionIndex:
            case kMaxSlavesIndex:
            case kMaxRegistersIndex:
                o.vGetMasterInfo(&maxSlaves, &maxRegisters, &version, &revision);
                *value = index == kVersionIndex    ? version
                         : index == kRevisionIndex ? revision
                         : index == kMaxSlavesIndex ? maxSlaves
                                                    : maxRegisters;
                return eBISS_OK;
            default:
                return o.config().eGetSetting(index, value);
        }
    });
}

uint32_t BISSM_SetFrameParam(uint32_t handle, uint32_t slave, uint32_t param, uint32_t value) {
    return withObject(handle, [&](BissClass& o) {
        if (slave >= BissClass::kChannels || param >= BissClass::kChannels) {
            return eBISS_INVALID_INDEX;
        }
        if (param == kContentCountParam) {
            if (value > kMaxContents) {
                return eBISS_INVALID_VALUE;
            }
            o.contents().vCreateScdContentList(slave, value, 0);
        } else {
            const BISS_ErrorEnum set =
                o.config().eSetSlaveValue(slave, param, value, BissConfigClass::kFrameParameterTable);
            if (set != eBISS_OK) {
                return set;
            }
        }
        // The count ends at the highest slave with a frame length; none keeps the last count.
        for (uint32_t s = BissClass::kChannels; s-- > 0;) {
            uint32_t length = 0;
            o.config().eGetSlaveValue(s, kLengthParam, &length, BissConfigClass::kFrameParameterTable);
            if (length != 0) {
                o.vSetSlaveCount(s + 1);
                break;
            }
        }
        return eBISS_OK;
    });
}

uint32_t BISSM_GetFrameParam(uint32_t handle, uint32_t slave, uint32_t param, uint32_t* value) {
    if (value == nullptr) {
        return eBISS_INVALID_INDEX;
    }
    *value = 0;
    return withObject(handle, [&](BissClass& o) {
        if (slave >= BissClass::kChannels || param >= BissClass::kChannels) {
            return eBISS_INVALID_INDEX;
        }
        return o.config().eGetSlaveValue(slave, param, value, BissConfigClass::kFrameParameterTable);
    });
}

uint32_t BISSM_WriteMasterParams(uint32_t handle) {
    return withObject(handle, [](BissClass& o) { return o.eWriteMasterParams(false); });
}

uint32_t BISSM_InitBissComm(uint32_t handle) {
    return withObject(handle, [](BissClass& o) { return o.eInitBissComm(); });
}

uint32_t BISSM_GetDLLVersion(uint32_t* version) {
    if (version == nullptr) {
        return eBISS_INVALID_INDEX;
    }
    version[0] = 4;
    version[1] = 5;
    return eBISS_OK;
}

uint32_t BISSM_WriteMasterRegister(uint32_t handle, uint32_t address, uint32_t value) {
    return withObject(handle, [&](BissClass& o) { return o.eWriteMasterRegister(address, value, 0xFFFFFFFF); });
}

uint32_t BISSM_ReadMasterRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    return withObject(handle, [&](BissClass& o) { return o.eReadMasterRegister(address, value); });
}

uint32_t BISSM_LoadEdsImage(uint32_t, const char*) { return eBISS_OK; }

uint32_t BISSM_AutoDetection(uint32_t handle, const char* profilePath, uint32_t* result, uint32_t writeMaster) {
    return withObject(handle, [&](BissClass& o) {
        const BISS_ErrorEnum detected = o.eAutoDetection(profilePath, result);
        if (writeMaster == 0) {
            return detected;
        }
        // The write's code counts only after a successful detection.
        const BISS_ErrorEnum written = o.eWriteMasterParams(false);
        return detected == eBISS_OK ? written : detected;
    });
}

uint32_t BISSM_ReadSCD(uint32_t handle, uint32_t* highWords, uint32_t* lowWords, uint32_t* validMask,
                       uint32_t* control, uint32_t* status) {
    return withObject(handle,
                      [&](BissClass& o) { return o.eReadSCD(highWords, lowWords, validMask, control, status); });
}

uint32_t BISSM_ReadSCDFrames(uint32_t handle, uint32_t count, uint32_t* data1, uint32_t* data2, uint32_t* counters,
                             uint32_t* statuses) {
    return withObject(handle,
                      [&](BissClass& o) { return o.eUsbioReadScdSeries(count, data1, data2, counters, statuses); });
}

uint32_t BISSM_GetSCDFrame(uint32_t handle, uint32_t index, uint32_t* highWords, uint32_t* lowWords,
                           uint32_t* frameWord, uint32_t* frameStatus) {
    return withObject(handle, [&](BissClass& o) {
        return o.eUsbioGetSeriesFrame(index, highWords, lowWords, frameWord, frameStatus);
    });
}

uint32_t BISSM_ReadSlaveRegister(uint32_t handle, uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                 uint32_t* data) {
    return withObject(handle, [&](BissClass& o) { return o.eReadSlaveRegister(mode, slave, address, count, data); });
}

uint32_t BISSM_WriteSlaveRegister(uint32_t handle, uint32_t mode, uint32_t slave, uint32_t address, uint32_t* count,
                                  uint32_t* data) {
    return withObject(handle,
                      [&](BissClass& o) { return o.eWriteSlaveRegister(mode, slave, address, count, data, 255); });
}

uint32_t BISSM_SendCommand(uint32_t handle, uint32_t slaveMask, uint32_t command) {
    return withObject(handle, [&](BissClass& o) {
        return command > 3 ? eBISS_INVALID_INDEX
                           : o.eSendCommand(static_cast<uint8_t>(slaveMask & 0xFF), static_cast<uint8_t>(command));
    });
}

uint32_t BISSM_GetScdContent(uint32_t handle, uint32_t slave, uint32_t* values) {
    return withObject(handle, [&](BissClass& o) {
        return slave >= BissClass::kChannels ? eBISS_INVALID_INDEX : o.eGetScdContent(slave, values);
    });
}

uint32_t BISSM_SetScdContentLabels(uint32_t handle, uint32_t slave, uint32_t content, const char* label,
                                   const char* unit) {
    return withObject(handle, [&](BissClass& o) { return o.eSetScdContentLabels(slave, content, label, unit); });
}

uint32_t BISSM_GetScdContentLabels(uint32_t handle, uint32_t slave, uint32_t content, char* label, char* unit) {
    return withObject(handle, [&](BissClass& o) { return o.eGetScdContentLabels(slave, content, label, unit); });
}

uint32_t BISSM_GetSlaveLabel(uint32_t handle, uint32_t slave, char* manufacturer, char* device, char* status) {
    return withObject(handle, [&](BissClass& o) {
        return slave >= BissClass::kChannels ? eBISS_INVALID_INDEX
                                             : o.eGetSlaveLabel(slave, manufacturer, device, status);
    });
}

uint32_t BISSM_SetScdContentParams(uint32_t handle, uint32_t slave, uint32_t content, const uint32_t* params) {
    return withObject(handle, [&](BissClass& o) { return o.eSetScdContentParams(slave, content, params); });
}

uint32_t BISSM_GetScdContentParams(uint32_t handle, uint32_t slave, uint32_t content, uint32_t* params) {
    return withObject(handle, [&](BissClass& o) { return o.eGetScdContentParams(slave, content, params); });
}

uint32_t BISSM_GetMasterRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    return withObject(handle, [&](BissClass& o) {
        if (value == nullptr) {
            return eBISS_INVALID_INDEX;
        }
        o.vUpdateMasterRegisters();
        *value = o.ulGetWanted(address);
        return eBISS_OK;
    });
}

uint32_t BISSM_SaveMasterConfig(uint32_t handle, const char* file) {
    return withObject(handle, [&](BissClass& o) { return o.eSaveMasterConfig(file); });
}

uint32_t BISSM_SaveRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, uint32_t* data) {
    return withObject(handle, [&](BissClass& o) { return o.config().eSaveRegister(file, address, count, data); });
}

uint32_t BISSM_LoadRegister(uint32_t handle, const char* file, uint32_t address, uint32_t count, uint32_t* data) {
    return withObject(handle,
                      [&](BissClass& o) { return o.config().eLoadRegister(file, address, &count, data, false); });
}

uint32_t BISSM_CalculateCRC(uint32_t handle, uint32_t polynomial, uint32_t* data, uint32_t count, uint32_t* crc) {
    return withObject(handle, [&](BissClass& o) { return o.config().eCalculateCrc(polynomial, data, count, crc); });
}

uint32_t BISSM_GetInterfaceInfo(uint32_t handle, uint32_t index, char* text) {
    return withObject(handle, [&](BissClass& o) {
        if (index != 0) {
            return eBISS_INVALID_INDEX;
        }
        vCopySlaveText(o.interfaceText(), text);
        return eBISS_OK;
    });
}

uint32_t BISSM_SetKq3uPins(uint32_t handle, uint32_t directions, uint32_t levels) {
    return withObject(handle, [&](BissClass& o) {
        return static_cast<BISS_ErrorEnum>(o.usb().eSetPins(directions, levels, o.interface() == BissClass::kFtdi));
    });
}

uint32_t BISSM_GetKq3uPins(uint32_t handle, uint32_t* directions, uint32_t* levels) {
    return withObject(handle, [&](BissClass& o) {
        return static_cast<BISS_ErrorEnum>(o.usb().eGetPins(directions, levels, o.interface() == BissClass::kFtdi));
    });
}

namespace {
constexpr uint32_t kMaxEdsParam = 80;
}

uint32_t BISSM_SetEdsParam(uint32_t handle, uint32_t param, uint32_t value) {
    return withObject(handle, [&](BissClass& o) {
        return param > kMaxEdsParam ? eBISS_INVALID_INDEX : o.config().eSetEdsParam(param, value);
    });
}

uint32_t BISSM_GetEdsParam(uint32_t handle, uint32_t param, uint32_t* value) {
    return withObject(handle, [&](BissClass& o) {
        return param > kMaxEdsParam ? eBISS_INVALID_INDEX : o.config().eGetEdsParam(param, value);
    });
}

uint32_t BISSM_SetEdsRegister(uint32_t handle, uint32_t address, uint32_t value) {
    return withObject(handle, [&](BissClass& o) {
        return address >= BissClass::kRegisters ? eBISS_INVALID_ADDRESS : o.config().eSetImageValue(address, value);
    });
}

uint32_t BISSM_GetEdsRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    return withObject(handle, [&](BissClass& o) {
        return address >= BissClass::kRegisters ? eBISS_INVALID_ADDRESS : o.config().eGetImageValue(address, value);
    });
}

uint32_t BISSM_ReadEdsParams(uint32_t handle, uint32_t slave) {
    return withObject(handle, [&](BissClass& o) { return o.eReadEds(slave); });
}

uint32_t BISSM_WriteEdsParams(uint32_t handle, uint32_t slave) {
    return withObject(handle, [&](BissClass& o) { return o.eWriteEds(slave); });
}

uint32_t BISSM_SaveEdsImage(uint32_t handle, const char* file) {
    return withObject(handle, [&](BissClass& o) { return o.config().eSaveImage(file); });
}

uint32_t BISSM2_GetDLLVersion(uint32_t* version) { return BISSM_GetDLLVersion(version); }

uint32_t BISSM2_Open(uint32_t interface, const char* port, uint32_t, uint32_t, uint32_t* handle) {
    uint32_t result = BISSM_Open(handle);
    if (result == eBISS_OK) {
        result = BISSM_SetInterface(*handle, interface, port);
    }
    return bissm::eMapErrorCode(result);
}

uint32_t BISSM2_Close(uint32_t handle) { return bissm::eMapErrorCode(BISSM_Close(handle)); }

uint32_t BISSM2_SetInterface(uint32_t handle, uint32_t interface, const char* port) {
    return bissm::eMapErrorCode(BISSM_SetInterface(handle, interface, port));
}

uint32_t BISSM2_GetInterface(uint32_t handle, uint32_t* interface) {
    return bissm::eMapErrorCode(BISSM_GetInterface(handle, interface));
}

uint32_t BISSM2_GetMasterVersion(uint32_t handle, unsigned char* version, unsigned char* revision) {
    uint32_t v = 0;
    uint32_t r = 0;
    const uint32_t result = BISSM_GetComParam(handle, kVersionIndex, &v);
    if (result == eBISS_OK && BISSM_GetComParam(handle, kRevisionIndex, &r) == eBISS_OK) {
        if (version != nullptr) {
            *version = static_cast<unsigned char>(v);
        }
        if (revision != nullptr) {
            *revision = static_cast<unsigned char>(r);
        }
    }
    return bissm::eMapErrorCode(result);
}

uint32_t BISSM2_WriteMasterRegister(uint32_t handle, uint32_t address, uint32_t value, uint32_t mask) {
    if (mask == 0xFFFFFFFF) {
        return bissm::eMapErrorCode(BISSM_WriteMasterRegister(handle, address, value));
    }
    uint32_t old = 0;
    uint32_t result = BISSM_ReadMasterRegister(handle, address, &old);
    if (result == eBISS_OK) {
        result = BISSM_WriteMasterRegister(handle, address, (old & ~mask) + (value & mask));
    }
    return bissm::eMapErrorCode(result);
}

uint32_t BISSM2_ReadMasterRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    return bissm::eMapErrorCode(BISSM_ReadMasterRegister(handle, address, value));
}

namespace {

// Where an old per-slave parameter number lives.
enum class Place : uint8_t { kNone, kValue, kSetting, kFrame, kFrame4IsZero };
// What follows a set.
enum class Then : uint8_t { kNothing, kLengthWithCrc, kProtocolFromValues };

struct OldSlaveParam {
    uint32_t type;
    Place setPlace;
    uint32_t setIndex;
    Then then;
    Place getPlace;
    uint32_t getIndex;
};

constexpr OldSlaveParam kOldSlaveParams[] = {
    {0, Place::kValue, 0, Then::kNothing, Place::kValue, 0},
    {1, Place::kSetting, 3, Then::kNothing, Place::kSetting, 3},
    {2, Place::kValue, 1, Then::kNothing, Place::kValue, 1},
    {3, Place::kValue, 2, Then::kLengthWithCrc, Place::kValue, 2},
    {4, Place::kFrame, 1, Then::kLengthWithCrc, Place::kFrame, 1},
    {5, Place::kFrame, 2, Then::kNothing, Place::kFrame, 2},
    {9, Place::kValue, 3, Then::kNothing, Place::kValue, 3},
    {10, Place::kValue, 4, Then::kProtocolFromValues, Place::kValue, 4},
    {11, Place::kValue, 5, Then::kProtocolFromValues, Place::kValue, 5},
    {12, Place::kNone, 0, Then::kNothing, Place::kFrame4IsZero, 4},
    {13, Place::kValue, 6, Then::kNothing, Place::kValue, 6},
    {14, Place::kValue, 7, Then::kNothing, Place::kValue, 7},
    {18, Place::kValue, 8, Then::kNothing, Place::kValue, 8},
    {19, Place::kValue, 9, Then::kNothing, Place::kValue, 9},
    {20, Place::kSetting, 4, Then::kNothing, Place::kSetting, 4},
    {21, Place::kSetting, 5, Then::kNothing, Place::kSetting, 5},
    {22, Place::kSetting, 6, Then::kNothing, Place::kSetting, 6},
    {23, Place::kSetting, 11, Then::kNothing, Place::kNone, 0},
};

const OldSlaveParam* oldSlaveParam(uint32_t type) {
    for (const OldSlaveParam& p : kOldSlaveParams) {
        if (p.type == type) {
            return &p;
        }
    }
    return nullptr;
}

uint32_t slaveValue(const BissClass& o, uint32_t slave, uint32_t k) {
    uint32_t v = 0;
    o.config().eGetSlaveParam(slave, k, &v);
    return v;
}

uint32_t frameValue(const BissClass& o, uint32_t slave, uint32_t k) {
    uint32_t v = 0;
    o.config().eGetSlaveValue(slave, k, &v, BissConfigClass::kFrameParameterTable);
    return v;
}

void follow(BissClass& o, uint32_t slave, Then then) {
    BissConfigClass& c = o.config();
    switch (then) {
        case Then::kLengthWithCrc:
            c.eSetSlaveValue(slave, kLengthParam,
                             slaveValue(o, slave, 2) + ulCrcWidth(frameValue(o, slave, 1)),
                             BissConfigClass::kFrameParameterTable);
            break;
        case Then::kProtocolFromValues:
            c.eSetSetting(BissConfigClass::kSettingProtocol,
                          slaveValue(o, slave, 4) != 0 ? 2 : slaveValue(o, slave, 5) != 0 ? 0 : 1);
            break;
        case Then::kNothing:
            break;
    }
}

}  // namespace

uint32_t BISSM2_SetSlaveParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t value) {
    return bissm::eMapErrorCode(withObject(handle, [&](BissClass& o) {
        const OldSlaveParam* p = oldSlaveParam(type);
        if (p == nullptr) {
            return eBISS_OK;
        }
        BISS_ErrorEnum result = eBISS_OK;
        switch (p->setPlace) {
            case Place::kValue:
                result = o.config().eSetSlaveParam(slave, p->setIndex, value);
                break;
            case Place::kSetting:
                result = o.config().eSetSetting(p->setIndex, value);
                break;
            case Place::kFrame:
                result = o.config().eSetSlaveValue(slave, p->setIndex, value, BissConfigClass::kFrameParameterTable);
                break;
            case Place::kNone:
            case Place::kFrame4IsZero:
                return eBISS_OK;
        }
        if (slave < BissClass::kChannels) {
            follow(o, slave, p->then);
        }
        return result;
    }));
}

uint32_t BISSM2_GetSlaveParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t* value) {
    return bissm::eMapErrorCode(withObject(handle, [&](BissClass& o) {
        const OldSlaveParam* p = oldSlaveParam(type);
        if (p == nullptr || value == nullptr) {
            return eBISS_OK;
        }
        switch (p->getPlace) {
            case Place::kValue:
                return o.config().eGetSlaveParam(slave, p->getIndex, value);
            case Place::kSetting:
                return o.config().eGetSetting(p->getIndex, value);
            case Place::kFrame:
                return o.config().eGetSlaveValue(slave, p->getIndex, value, BissConfigClass::kFrameParameterTable);
            case Place::kFrame4IsZero: {
                uint32_t mode = 0;
                const BISS_ErrorEnum result =
                    o.config().eGetSlaveValue(slave, p->getIndex, &mode, BissConfigClass::kFrameParameterTable);
                *value = mode == 0 ? 1 : 0;
                return result;
            }
            case Place::kNone:
                break;
        }
        return eBISS_OK;
    }));
}

uint32_t BISSM2_GetMasterRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    BISSM_GetMasterRegister(handle, address, value);
    return eBISS_OK;
}

uint32_t BISSM2_WriteMasterParams(uint32_t handle, uint32_t) {
    return bissm::eMapErrorCode(BISSM_WriteMasterParams(handle));
}

uint32_t BISSM2_ReadMasterParams(uint32_t handle) {
    return withObject(handle, [](BissClass& o) { return o.eReadMasterParams(); });
}

uint32_t BISSM2_InitBissComm(uint32_t handle) { return bissm::eMapErrorCode(BISSM_InitBissComm(handle)); }

namespace {
constexpr uint32_t kModeParam = 4;
}

uint32_t BISSM2_ReadSlaveRegister(uint32_t handle, uint32_t, uint32_t slave, uint32_t address, uint32_t* count,
                                  unsigned char* data) {
    uint32_t mode = 0;
    BISSM_GetFrameParam(handle, slave, kModeParam, &mode);
    std::vector<uint32_t> words;
    try {
        words.resize(count != nullptr ? *count : 0);
    } catch (...) {
        return bissm::eMapErrorCode(eBISS_COMM_FAILED);
    }
    const uint32_t result = BISSM_ReadSlaveRegister(handle, mode, slave, address, count, words.data());
    if (count != nullptr && data != nullptr) {
        for (uint32_t k = 0; k < *count && k < words.size(); ++k) {
            data[k] = static_cast<unsigned char>(words[k]);
        }
    }
    return bissm::eMapErrorCode(result);
}

uint32_t BISSM2_WriteSlaveRegister(uint32_t handle, uint32_t, uint32_t slave, uint32_t address, uint32_t* count,
                                   const unsigned char* data, uint32_t) {
    uint32_t mode = 0;
    BISSM_GetFrameParam(handle, slave, kModeParam, &mode);
    std::vector<uint32_t> words;
    try {
        if (count != nullptr && data != nullptr) {
            words.assign(data, data + *count);
        }
    } catch (...) {
        return bissm::eMapErrorCode(eBISS_COMM_FAILED);
    }
    return bissm::eMapErrorCode(BISSM_WriteSlaveRegister(handle, mode, slave, address, count, words.data()));
}

uint32_t BISSM2_SendCommand(uint32_t handle, uint32_t slaveMask, uint32_t command) {
    return bissm::eMapErrorCode(BISSM_SendCommand(handle, slaveMask & 0xFF, command & 0xFF));
}

uint32_t BISSM2_ReadSCD(uint32_t handle, uint32_t* highWords, uint32_t* lowWords) {
    uint32_t validMask = 0;
    uint32_t status = 0;
    return bissm::eMapErrorCode(BISSM_ReadSCD(handle, highWords, lowWords, &validMask, nullptr, &status));
}
