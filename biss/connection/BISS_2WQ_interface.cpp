#include "biss/connection/BISS_2WQ_interface.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "biss/connection/BISSConnection.h"
#include "biss/connection/Dispatch.h"
#include "biss/connection/ResultWord.h"
#include "biss/connection/Version.h"

namespace {

using qarn::BISS_Dll::BISSConnection;
using qarn::BISS_Dll::DllCore;
using biss_2wq::dispatch;
using biss_2wq::dispatchOnConnection;

// Number, category and as much of the hint as the buffer holds, always terminated.
void writeError(const qarn::VxException& error, int32_t* number, int32_t* category, char* text) {
    int32_t& numberWord = biss_2wq::resultWord(number);
    int32_t& categoryWord = biss_2wq::resultWord(category);
    char& firstByte = biss_2wq::resultWord(text);
    numberWord = error.code;
    categoryWord = error.category;
    const size_t length = std::min<size_t>(error.hint.size(), BISS_LAST_ERROR_TEXT_SIZE - 1);
    std::memcpy(&firstByte, error.hint.data(), length);
    (&firstByte)[length] = '\0';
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
