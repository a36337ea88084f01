#include <cstdint>

#include "qz/src/BissClass.h"
#include "qz/src/SlaveProfileFile.h"

namespace {

constexpr uint32_t kFullMask = 0xFFFFFFFF;
constexpr uint32_t kRows = BissConfigClass::kSlaves;
constexpr uint32_t kDetected = BissConfigClass::kDetectedSlaveTable;
constexpr uint32_t kActive = BissConfigClass::kFrameParameterTable;
constexpr uint32_t kLengthItem = 0;
constexpr uint32_t kPolynomialItem = 1;
constexpr uint32_t kCountItem = 3;
constexpr uint32_t kIdCountItem = 6;
// Items copied unchanged from a detected row to its active row.
constexpr uint32_t kCopiedItems[] = {1, 2, 4, 5, 6};

struct IdRegisters {
    uint32_t first;
    uint32_t count;
};
constexpr IdRegisters kProfileIdRegisters{0x42, 2};
constexpr IdRegisters kDeviceIdRegisters{0x78, 8};

// Mode-0 set-up of the register engine before a slave's first identification byte.
constexpr uint32_t kSetupFirst = 0xC0;
constexpr uint32_t kSetupFirstValue = 0x7F;
constexpr uint32_t kSetupCleared[] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB};
constexpr uint32_t kOldVersion = 0x83;

}  // namespace

BISS_ErrorEnum BissClass::eReadIdByte(uint32_t slId, uint32_t address, bool first, bool* modeOne, uint32_t* value) {
    uint32_t count = 1;
    if (!*modeOne) {
        if (first) {
            eWriteMasterRegister(kSetupFirst, kSetupFirstValue, kFullMask);
            for (const uint32_t r : kSetupCleared) {
                eWriteMasterRegister(r, 0, kFullMask);
            }
        }
        if (version_ == kOldVersion && revision_ == 0) {
            eWriteMasterRegister(0xC2, 0x80, kFullMask);
        } else {
            eWriteMasterRegister(0xED, 1, kFullMask);
        }
        const BISS_ErrorEnum result = eReadSlaveRegister(0, slId, address, &count, value);
        if (result == eBISS_OK) {
            return result;
        }
        eInitBissComm();
        if (result == eBISS_FTDI_FAILED) {
            return result;
        }
        *modeOne = true;
        count = 1;
    }
    return eReadSlaveRegister(1, slId, address, &count, value);
}

void BissClass::vTakeOverContentList(uint32_t row, uint32_t list) {
    const std::vector<ScdContentXmlClass>& entries = xmlLists_[list];
    contents_.vCreateScdContentList(row, static_cast<uint32_t>(entries.size()), ScdContentLists::kDetectedSet);
    uint32_t written = 0;
    for (const ScdContentXmlClass& e : entries) {
        if (e.strLabel.empty()) {
            continue;
        }
        ScdContentClass c;
        c.strLabel = e.strLabel;
        c.bUnused = e.bUnused;
        c.bZero = e.bZero;
        c.ulRange = e.ulRange;
        c.ulOffset = e.ulOffset;
        c.strUnit = e.strUnit;
        c.ulLength = e.ulMsb - e.ulLsb + 1;
        contents_.vSetScdContent(row, written++, c, ScdContentLists::kDetectedSet);
    }
    config_.eSetSlaveValue(row, kCountItem, written, kDetected);
}

BISS_ErrorEnum BissClass::eAutoDetection(const char* profilePath, uint32_t* slaveCount) {
    BISS_ErrorEnum result = eWriteMasterParams(false);
    if (result != eBISS_OK) {
        return result;
    }
    if (maxSlaves_ == 0) {
        vIdentifyMaster();
    }
    uint32_t maxSlaveCnt = maxSlaves_;
    vSetSlaveCount(1);
    if ((result = eInitBissComm()) != eBISS_OK) {
        return result;
    }
    for (uint32_t row = 0; row < kRows; ++row) {
        config_.eSetSlaveValue(row, kIdCountItem, 1, kDetected);
    }
    const IdRegisters ids =
        slaveProfileLayout(profilePath) == SlaveProfileLayout::ePROFILE_ID ? kProfileIdRegisters : kDeviceIdRegisters;
    uint8_t idValues[8] = {};
    bool modeOne = false;
    uint32_t slave = 0;
    uint32_t slId = 0;
    const auto finish = [&](uint32_t rows) {
        vApplyDetectedSlaves(rows);
        if (slaveCount != nullptr) {
            *slaveCount = slaveCount_;
        }
    };
    while (slave < maxSlaveCnt && slave < kRows && slId <= 7) {
        for (uint32_t item = 0; item < 3; ++item) {
            config_.eSetSlaveValue(slave, item, 0, kDetected);
        }
        for (uint32_t j = 0; j < ids.count; ++j) {
            uint32_t value = 0;
            result = eReadIdByte(slId, ids.first + j, j == 0, &modeOne, &value);
            if (result == eBISS_FTDI_FAILED && !modeOne) {
                return result;
            }
            if (result != eBISS_OK) {
                if (slave == 0) {
                    eInitBissComm();
                    return eBISS_REGISTER_ERROR;
                }
                finish(slave);
                eInitBissComm();
                return eBISS_OK;
            }
            idValues[j] = static_cast<uint8_t>(value);
        }
        bool found = false;
        if ((result = eReadSlaveProfile(profilePath, reader_, static_cast<uint8_t>(slave), idValues, found)) !=
            eBISS_OK) {
            return result;
        }
        if (found) {
            for (uint32_t list = kSensorPositions; list-- > 0;) {
                if (list != 0 && xmlLists_[list].empty()) {
                    continue;
                }
                if (slave >= kRows) {
                    continue;  // no row beyond 7
                }
                vTakeOverContentList(slave, list);
                if (list != 0) {
                    ++slave;
                    ++maxSlaveCnt;
                }
            }
        }
        if (slave >= kRows) {
            break;
        }
        uint32_t idCount = 1;
        config_.eGetSlaveValue(slave, kIdCountItem, &idCount, kDetected);
        slId += idCount;
        ++slave;
    }
    finish(slave < kRows ? slave : kRows);
    return eBISS_OK;
}

void BissClass::vApplyDetectedSlaves(uint32_t rows) {
    const uint32_t n = rows < kRows ? rows : kRows;
    uint32_t zeroBits = 0;
    uint32_t active = 0;
    const auto detected = [this](uint32_t row, uint32_t item) {
        uint32_t v = 0;
        config_.eGetSlaveValue(row, item, &v, kDetected);
        return v;
    };
    for (uint32_t s = n; s-- > 0;) {
        const uint32_t count = detected(s, kCountItem);
        if (count != 0 && contents_.clGetScdContent(s, 0, ScdContentLists::kDetectedSet).bZero) {
            zeroBits = detected(s, kLengthItem);
            continue;  // its zero bits lead the next row
        }
        if (count != 0) {
            const uint32_t lead = zeroBits != 0 ? 1 : 0;
            contents_.vCreateScdContentList(active, count + lead, 0);
            if (lead != 0) {
                contents_.vSetScdContent(active, 0, contents_.clGetScdContent(s + 1, 0, ScdContentLists::kDetectedSet),
                                         0);
            }
            for (uint32_t i = 0; i < count; ++i) {
                contents_.vSetScdContent(active, i + lead,
                                         contents_.clGetScdContent(s, i, ScdContentLists::kDetectedSet), 0);
            }
        }
        config_.eSetSlaveValue(active, kLengthItem, detected(s, kLengthItem) + zeroBits, kActive);
        for (const uint32_t item : kCopiedItems) {
            config_.eSetSlaveValue(active, item, detected(s, item), kActive);
        }
        const auto text = [&](uint32_t kind) {
            return texts_.strGetSlaveLabel(s, kind, SlaveTextTables::kDetectedTable);
        };
        vSetSlaveLabel(active, 0, text(SlaveTextTables::kManufacturer).c_str(), text(SlaveTextTables::kDevice).c_str(),
                       text(SlaveTextTables::kStatus).c_str());
        ++active;
        zeroBits = 0;
    }
    for (uint32_t q = 0; q < active; ++q) {
        uint32_t polynomial = 0;
        config_.eGetSlaveValue(q, kPolynomialItem, &polynomial, kActive);
        if (polynomial != 0) {
            uint32_t length = 0;
            config_.eGetSlaveValue(q, kLengthItem, &length, kActive);
            config_.eSetSlaveValue(q, kLengthItem, length + ulCrcWidth(polynomial), kActive);
        }
    }
    vSetSlaveCount(active);
    for (uint32_t q = active; q < kRows; ++q) {
        for (uint32_t item = 0; item < 3; ++item) {
            config_.eSetSlaveValue(q, item, 0, kActive);
        }
    }
}
