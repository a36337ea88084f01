// The test-control functions of the emulator.

#include "sim/lpt/Emulator.h"
#include "sim/lpt/LptEmulatorControl.h"

namespace {

using lptemu::Emulator;

// Stops an exception at the C boundary; whatever the body changed before the throw stays changed.
template <typename Body>
void guarded(Body&& body) {
    try {
        body();
    } catch (...) {
    }
}

// The index is checked against the entries kept, not the running count: after 1048577 accesses the
// count says 1048577, but index 1048576 returns 0 and leaves the output untouched.
template <typename Record>
int copyRecord(const std::vector<Record>& records, uint32_t index, Record* out) {
    if (out == nullptr || index >= records.size()) {
        return 0;
    }
    *out = records[index];
    return 1;
}

}  // namespace

extern "C" {

void lptemu_reset(void) {
    guarded([] { Emulator::instance().reset(); });
}

void lptemu_set_base(uint32_t base) { Emulator::instance().base = base; }

void lptemu_set_open_status(uint8_t status) { Emulator::instance().openStatus = status; }

// Applies from the next port access on; time already passed is not rescaled.
void lptemu_set_access_time(uint32_t nanoseconds) { Emulator::instance().accessTime = nanoseconds; }

uint64_t lptemu_time(void) { return static_cast<uint64_t>(Emulator::instance().time); }

// If creating the wiring fails, the previous one is already gone and the port is left without an
// adapter.
void lptemu_attach(lptemu_wiring wiring, lptemu::ChipPort* chip) {
    guarded([&] { Emulator::instance().attach(wiring, chip); });
}

void lptemu_detach(void) { Emulator::instance().detach(); }

uint32_t lptemu_access_count(void) { return Emulator::instance().records.accessCount; }

int lptemu_get_access(uint32_t index, lptemu_access* access) {
    return copyRecord(Emulator::instance().records.accesses, index, access);
}

uint32_t lptemu_register_access_count(void) { return Emulator::instance().records.registerAccessCount; }

int lptemu_get_register_access(uint32_t index, lptemu_register_access* access) {
    return copyRecord(Emulator::instance().records.registerAccesses, index, access);
}

uint32_t lptemu_misuse_count(void) { return static_cast<uint32_t>(Emulator::instance().records.misuse.size()); }

// The result points into the stored string: copy the text before clearing the records or causing
// more misuse, which can move the strings.
const char* lptemu_misuse(uint32_t index) {
    const auto& misuse = Emulator::instance().records.misuse;
    return index < misuse.size() ? misuse[index].c_str() : "";
}

void lptemu_clear_records(void) {
    guarded([] { Emulator::instance().records.clear(); });
}

}  // extern "C"
