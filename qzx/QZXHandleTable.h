#pragma once
// The 256 device handles of the exports: handle = slot + 1, each open slot owning one
// QZXClass. Slots are taken from a counter upwards; closing the top handle brings the counter
// down past every free slot beneath it.

#include <array>
#include <cstdint>
#include <memory>

#include "qzx/QZX.h"

class QZXHandleTable {
public:
    static constexpr uint32_t kSlots = 256;

    QZXHandleTable();

    // The object of an open handle, else null.
    QZXClass* pFind(uint32_t handle) const;
    // A new object in the next slot and its BiSS connection opened; the code is the opening's,
    // and the handle stays open whatever it is. With every slot taken: 13, nothing created and
    // *handle untouched.
    QZX_ErrorEnum eOpen(uint32_t* handle);
    // 1 for a handle not open.
    QZX_ErrorEnum eClose(uint32_t handle);

private:
    uint32_t ulHandleCnt = 0;
    std::array<bool, kSlots> bHandleValid{};
    std::array<std::unique_ptr<QZXClass>, kSlots> pclaQZX;
};
