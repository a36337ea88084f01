#include "biss/connection/BISS_2WQ_interface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "biss/connection/BISSConnection.h"
#include "biss/connection/ByteCrc.h"
#include "biss/connection/Dispatch.h"
#include "biss/connection/ResultWord.h"
#include "biss/connection/Version.h"

namespace {

using qarn::BISS_Dll::BISSConnection;
using qarn::BISS_Dll::DllCore;
using biss_2wq::dispatch;
using biss_2wq::dispatchOnConnection;

// The master's identification registers, read after every selection.
constexpr uint32_t masterRevisionRegister = 234;
constexpr uint32_t masterVersionRegister = 235;

// As much of text as a buffer of size bytes holds, always terminated.
void copyText(const std::string& text, char* buffer, size_t size) {
    char& firstByte = biss_2wq::resultWord(buffer);
    const size_t length = std::min<size_t>(text.size(), size - 1);
    std::memcpy(&firstByte, text.data(), length);
    (&firstByte)[length] = '\0';
}

// Number, category and as much of the hint as the buffer holds, always terminated.
void writeError(const qarn::VxException& error, int32_t* number, int32_t* category, char* text) {
    int32_t& numberWord = biss_2wq::resultWord(number);
    int32_t& categoryWord = biss_2wq::resultWord(category);
    char& firstByte = biss_2wq::resultWord(text);
    numberWord = error.code;
    categoryWord = error.category;
    copyText(error.hint, &firstByte, BISS_LAST_ERROR_TEXT_SIZE);
}

// The low 8 bits of count caller words.
std::vector<uint8_t> bytesOfWords(const uint32_t* words, uint32_t count) {
    const uint32_t& first = biss_2wq::resultWord(words);
    std::vector<uint8_t> bytes(count);
    std::transform(&first, &first + count, bytes.begin(), [](uint32_t word) { return static_cast<uint8_t>(word); });
    return bytes;
}

}  // namespace

extern "C" {

int BISS_Open(uint32_t* handle) {
    qarn::BISS_Dll::BissCore& core = DllCore();
    if (handle == nullptr) {
        core.Refuse<qarn::ErrorKind::InvalidParameter>();
        return core.status.code;
    }
    *handle = static_cast<uint32_t>(core.Open());
    return core.status.code;
}

int BISS_Close(uint32_t handle) {
    // The deselection releases the adapter even while another reference keeps the connection.
    const int deselected = dispatch(handle, [](biss_2wq::BissHandle& bissHandle) {
        bissHandle.SetInterface(0, std::string());
    });
    qarn::BISS_Dll::BissCore& core = DllCore();
    core.Close(static_cast<int>(handle));
    return deselected != 0 ? deselected : core.status.code;
}

int BISS_GetLastError(uint32_t handle, int32_t* number, int32_t* category, char* text) {
    bool ran = false;
    const int result = dispatchOnConnection(handle, [&](BISSConnection& connection) {
        ran = true;
        writeError(connection.errorLog.LastEntry(), number, category, text);
    });
    if (!ran && number != nullptr && category != nullptr && text != nullptr) {
        writeError(DllCore().status, number, category, text);
    }
    return result;
}

int BISS_GetDLLVersion(uint32_t* version) {
    if (version == nullptr) {
        qarn::BISS_Dll::BissCore& core = DllCore();
        core.Refuse<qarn::ErrorKind::InvalidParameter>();
        return core.status.code;
    }
    version[0] = biss_2wq::Version::minorNumber;
    version[1] = biss_2wq::Version::majorNumber;
    return 0;
}

int BISS_SetInterface(uint32_t handle, uint32_t type, const char* deviceText) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) {
        if (deviceText == nullptr) {
            throw std::invalid_argument("null device text");
        }
        h.SetInterface(type, deviceText);
        if (type == 0) {
            return;
        }
        uint32_t revision = 0;
        uint32_t version = 0;
        h.ReadMasterRegister(masterRevisionRegister, &revision);
        h.ReadMasterRegister(masterVersionRegister, &version);
        h.StoreMasterIdentification(version, revision);
    });
}

int BISS_GetInterface(uint32_t handle, uint32_t* type) {
    return dispatch(handle, [=](const biss_2wq::BissHandle& h) { h.GetInterface(type); });
}

int BISS_GetInterfaceInfo(uint32_t handle, uint32_t index, char* text) {
    return dispatch(handle, [=](const biss_2wq::BissHandle& h) {
        std::string info;
        h.GetInterfaceInfo(index, &info);
        copyText(info, text, BISS_INTERFACE_INFO_TEXT_SIZE);
    });
}

int BISS_WriteMasterParams(uint32_t handle) {
    return dispatch(handle, [](biss_2wq::BissHandle& h) { h.WriteMasterParams(); });
}

int BISS_InitBissComm(uint32_t handle) {
    return dispatch(handle, [](biss_2wq::BissHandle& h) { h.InitBissComm(); });
}

int BISS_WriteMasterRegister(uint32_t handle, uint32_t address, uint32_t value) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.WriteMasterRegister(address, value); });
}

int BISS_ReadMasterRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.ReadMasterRegister(address, value); });
}

int BISS_GetMasterRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    return BISS_ReadMasterRegister(handle, address, value);
}

int BISS_SetKq3uPins(uint32_t handle, uint32_t outputMask, uint32_t levelMask) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.SetKq3uPins(outputMask, levelMask); });
}

int BISS_GetKq3uPins(uint32_t handle, uint32_t* outputMask, uint32_t* levelMask) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.GetKq3uPins(outputMask, levelMask); });
}

int BISS_SetFtdiFreq(uint32_t handle, uint64_t clockDivisor) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.SetFtdiFreq(clockDivisor); });
}

int BISS_ReadSCD(uint32_t handle, uint32_t* highWords, uint32_t* lowWords, uint32_t* crcStatus,
                 uint32_t withRegisterAccess, uint32_t* accessDone) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) {
        uint32_t& status = biss_2wq::resultWord(crcStatus);
        uint32_t& firstHigh = biss_2wq::resultWord(highWords);
        uint32_t& firstLow = biss_2wq::resultWord(lowWords);
        status = 0;
        std::vector<uint32_t> high;
        std::vector<uint32_t> low;
        bool done = false;
        high.reserve(BISS_FRAME_SLAVE_COUNT);
        low.reserve(BISS_FRAME_SLAVE_COUNT);
        h.ReadSCD(high, low, crcStatus, withRegisterAccess, done);
        std::copy(high.begin(), high.end(), &firstHigh);
        std::copy(low.begin(), low.end(), &firstLow);
        if (accessDone != nullptr) {
            *accessDone = done ? 1 : 0;
        }
    });
}

int BISS_SaveMasterConfig(uint32_t handle, const char* file) {
    try {
        const std::string name = file != nullptr ? file : "";
        return dispatch(handle, [&name](biss_2wq::BissHandle& h) { h.SaveMasterConfig(name); });
    } catch (const std::bad_alloc&) {
        qarn::BISS_Dll::BissCore& core = DllCore();
        core.Refuse<qarn::ErrorKind::OutOfMemory>();
        return core.status.code;
    }
}

int BISS_SetComParam(uint32_t handle, uint32_t id, uint32_t value) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.SetComParam(id, value); });
}

int BISS_GetComParam(uint32_t handle, uint32_t id, uint32_t* value) {
    return dispatch(handle, [=](const biss_2wq::BissHandle& h) { h.GetComParam(id, value); });
}

int BISS_SetFrameParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t value) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.SetFrameParam(slave, type, value); });
}

int BISS_GetFrameParam(uint32_t handle, uint32_t slave, uint32_t type, uint32_t* value) {
    return dispatch(handle, [=](const biss_2wq::BissHandle& h) { h.GetFrameParam(slave, type, value); });
}

int BISS_SetEdsParam(uint32_t handle, uint32_t id, uint32_t value) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.SetEdsParam(id, value); });
}

int BISS_GetEdsParam(uint32_t handle, uint32_t id, uint32_t* value) {
    return dispatch(handle, [=](const biss_2wq::BissHandle& h) { h.GetEdsParam(id, value); });
}

int BISS_SetEdsRegister(uint32_t handle, uint32_t address, uint32_t value) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.SetEdsRegister(address, value); });
}

int BISS_GetEdsRegister(uint32_t handle, uint32_t address, uint32_t* value) {
    return dispatch(handle, [=](const biss_2wq::BissHandle& h) { h.GetEdsRegister(address, value); });
}

}  // extern "C"

// ---- slave registers, commands, CRC and the EDS between slave and image ----
extern "C" {

int BISS_WriteSlaveRegister(uint32_t handle, uint32_t regProtocol, uint32_t slave, uint32_t address, uint32_t* count,
                            const uint32_t* data) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) {
        uint32_t& written = biss_2wq::resultWord(count);
        const std::vector<uint8_t> bytes = bytesOfWords(data, written);
        if (bytes.empty()) {
            throw qarn::InvalidNumberOfBytes();
        }
        written = 0;
        written = h.WriteSlaveRegister(regProtocol, slave, address, bytes);
        if (written != bytes.size()) {
            throw qarn::RegError();
        }
    });
}

int BISS_ReadSlaveRegister(uint32_t handle, uint32_t regProtocol, uint32_t slave, uint32_t address, uint32_t* count,
                           uint32_t* data) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) {
        uint32_t& countWord = biss_2wq::resultWord(count);
        uint32_t& firstWord = biss_2wq::resultWord(data);
        const uint32_t wanted = countWord;
        countWord = 0;
        const std::vector<uint8_t> bytes = h.ReadSlaveRegister(regProtocol, slave, address, wanted);
        countWord = static_cast<uint32_t>(bytes.size());
        // Never past the words the caller asked for, whatever the master returned.
        std::copy_n(bytes.begin(), std::min<size_t>(bytes.size(), wanted), &firstWord);
        if (bytes.size() != wanted) {
            throw qarn::RegError();
        }
    });
}

int BISS_SendCommand(uint32_t handle, uint32_t slaveMask, uint32_t command) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.SendCommand(slaveMask, command); });
}

int BISS_CalculateCRC_Ex(uint32_t handle, uint32_t polynomial, uint32_t startValue, const uint32_t* data,
                         uint32_t count, uint32_t* result) {
    return dispatch(handle, [=](const biss_2wq::BissHandle&) {
        uint32_t& crc = biss_2wq::resultWord(result);
        crc = biss_2wq::crcOfBytes(polynomial, startValue, bytesOfWords(data, count));
    });
}

int BISS_CalculateCRC(uint32_t handle, uint32_t polynomial, const uint32_t* data, uint32_t count, uint32_t* result) {
    return BISS_CalculateCRC_Ex(handle, polynomial, 0, data, count, result);
}

int BISS_ReadEdsParams(uint32_t handle, uint32_t slave) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.ReadEdsFromSlave(slave); });
}

int BISS_WriteEdsParams(uint32_t handle, uint32_t slave) {
    return dispatch(handle, [=](biss_2wq::BissHandle& h) { h.WriteEdsToSlave(slave); });
}

int BISS_AutoDetection(uint32_t handle, const char* profilePath, uint32_t* result, uint32_t writeMaster) {
    return dispatch(handle, [path = biss_2wq::textArgument(profilePath), result, writeMaster](biss_2wq::BissHandle& h) {
        uint32_t& detected = biss_2wq::resultWord(result);
        uint32_t count = 0;
        try {
            count = h.autoDetection(path);
        } catch (const qarn::VxException&) {
            throw;
        } catch (const std::exception& error) {
            throw qarn::CommFailed(std::string(error.what()));
        }
        detected = count;
        if (writeMaster != 0) {
            h.WriteMasterParams();
        }
    });
}

}  // extern "C"
