#include "qzx/QZXHandleTable.h"

#include "biss/connection/BISSConnection.h"

QZXHandleTable::QZXHandleTable() {
    // The connection registry is built first, so that it is destroyed after this table, whose
    // objects still close their connections then.
    qarn::BISS_Dll::DllCore();
}

QZXClass* QZXHandleTable::pFind(uint32_t handle) const {
    if (handle == 0 || handle > kSlots || !bHandleValid[handle - 1]) {
        return nullptr;
    }
    return pclaQZX[handle - 1].get();
}

QZX_ErrorEnum QZXHandleTable::eOpen(uint32_t* handle) {
    if (ulHandleCnt == kSlots) {
        return eQZX_BISS_FAILED;
    }
    if (ulHandleCnt == 0) {
        bHandleValid.fill(false);
    }
    auto object = std::make_unique<QZXClass>();
    const uint32_t slot = ulHandleCnt;
    pclaQZX[slot] = std::move(object);
    bHandleValid[slot] = true;
    *handle = slot + 1;
    ++ulHandleCnt;
    return pclaQZX[slot]->eOpen();
}

QZX_ErrorEnum QZXHandleTable::eClose(uint32_t handle) {
    if (pFind(handle) == nullptr) {
        return eQZX_INVALID_HANDLE;
    }
    bHandleValid[handle - 1] = false;
    pclaQZX[handle - 1].reset();
    // Free slots below the top one would otherwise be lost for good.
    while (ulHandleCnt > 0 && !bHandleValid[ulHandleCnt - 1]) {
        --ulHandleCnt;
    }
    return eQZX_OK;
}
