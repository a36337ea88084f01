// Unloading the shipped library with handles still open: their device objects go before the
// connection layer beneath them, so each closes its connection and the adapters are released.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "sim/biss/SlaveChain.h"
#include "sim/ftdi/FtdiEmulatorControl.h"
#include "sim/kq3/BissChainLine.h"
#include "sim/kq3/Kq3Attach.h"
#include "sim/kq3/Kq3Chip.h"
#include "sim/kq3/Kq3SpiDevice.h"
#include "sim/kq4u/Kq4uDevice.h"
#include "sim/qzx/QzxChip.h"
#include "sim/usb/UsbTestbed.h"

namespace {

// Both emulated adapters live in the test itself, outside the library, so their state can still be
// read once the library is gone.
TEST(QzxUnload, OpenHandlesReleaseTheAdapters) {
    sim::usb::UsbTestbed testbed;
    sim::kq4u::Kq4uDevice kq4u(testbed);
    kq4u.attachSlaves(1);
    kq4u.withSlaves([](biss_sim::SlaveChain& c) { sim::qzx::QzxChip::attachTo(c.slave(0)); });
    ftemu_reset();
    auto chain = std::make_shared<biss_sim::SlaveChain>(1);
    sim::kq3::Kq3Chip chip;
    chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(chain));
    chip.setIdentification(132, 1);
    sim::qzx::QzxChip::attachTo(chain->slave(0));
    sim::kq3::Kq3SpiDevice device(chip);
    sim::kq3::attachToAdapter(0, device);

    // RTLD_NOW resolves the library's functions here, so a missing one fails this call and not a
    // later one. RTLD_LOCAL keeps its symbols out of the global scope; the exports are fetched
    // with dlsym.
    void* const library = dlopen(QZX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using Open = int32_t (*)(uint32_t*);
    using Select = int32_t (*)(uint32_t, uint32_t, const char*);
    const auto open = reinterpret_cast<Open>(dlsym(library, "QZX_Open"));
    const auto select = reinterpret_cast<Select>(dlsym(library, "QZX_SetInterface"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(select, nullptr);
    uint32_t onKq3u = 0;
    uint32_t onKq4u = 0;
    uint32_t idle = 0;
    ASSERT_EQ(open(&onKq3u), 0);
    ASSERT_EQ(open(&onKq4u), 0);
    // This handle gets no interface, so the unload also meets a device object that has no
    // connection selected.
    ASSERT_EQ(open(&idle), 0);
    ASSERT_EQ(select(onKq3u, 4, ""), 0);
    ASSERT_EQ(select(onKq4u, 5, ""), 0);
    ftemu_adapter_state state{};
    ftemu_get_adapter_state(0, &state);
    // Both adapters must be seen in use first, otherwise the released state after the unload would
    // prove nothing.
    EXPECT_EQ(state.open, 1);
    EXPECT_TRUE(kq4u.usbDevice().interfaceClaimed());

    // From here on the pointers open and select refer to unloaded code and must not be called.
    ASSERT_EQ(dlclose(library), 0);
    ftemu_get_adapter_state(0, &state);
    EXPECT_EQ(state.open, 0);
    EXPECT_FALSE(kq4u.usbDevice().interfaceClaimed());
    EXPECT_EQ(kq4u.usbDevice().checkSettled(), "");
    EXPECT_EQ(ftemu_protocol_error_count(), 0u);
    // The adapter was given the local device object, so it is detached before that object goes out
    // of scope.
    sim::kq3::detachFromAdapter(0);
    ftemu_reset();
}

}  // namespace
