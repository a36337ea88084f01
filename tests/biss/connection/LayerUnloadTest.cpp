// Unloading a library that holds the connection layer closes the adapters of the connections
// still open in it.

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
#include "sim/usb/UsbTestbed.h"

namespace {

// Adapter 0 is the one the emulated chip is attached to below.
ftemu_adapter_state ftdiState() {
    ftemu_adapter_state state{};
    ftemu_get_adapter_state(0, &state);
    return state;
}

TEST(LayerUnload, ClosesTheAdaptersOfOpenConnections) {
    sim::usb::UsbTestbed testbed;
    sim::kq4u::Kq4uDevice kq4u(testbed);
    kq4u.attachSlaves(1);
    ftemu_reset();
    sim::kq3::Kq3Chip chip;
    chip.attachLine(std::make_shared<sim::kq3::BissChainLine>(std::make_shared<biss_sim::SlaveChain>(1)));
    sim::kq3::Kq3SpiDevice device(chip);
    sim::kq3::attachToAdapter(0, device);

    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call. RTLD_LOCAL keeps
    // the library's symbols out of the global scope, so the test reaches its copy of the layer
    // through dlsym.
    void* const layer = dlopen(QZX_LAYER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(layer, nullptr) << dlerror();
    using Open = int (*)(uint32_t*);
    using Select = int (*)(uint32_t, uint32_t);
    const auto open = reinterpret_cast<Open>(dlsym(layer, "layer_open"));
    const auto select = reinterpret_cast<Select>(dlsym(layer, "layer_set_interface"));
    ASSERT_NE(open, nullptr);
    ASSERT_NE(select, nullptr);
    uint32_t kq3u = 0;
    uint32_t kq4uHandle = 0;
    ASSERT_EQ(open(&kq3u), 0);
    ASSERT_EQ(open(&kq4uHandle), 0);
    // Type 4 opens the FTDI adapter and type 5 claims the USB interface, as the next two checks
    // confirm.
    ASSERT_EQ(select(kq3u, 4), 0);
    ASSERT_EQ(select(kq4uHandle, 5), 0);
    EXPECT_EQ(ftdiState().open, 1);
    EXPECT_TRUE(kq4u.usbDevice().interfaceClaimed());

    // Neither handle is closed by the test, so the adapters can only be released by the library's
    // own teardown during the unload.
    ASSERT_EQ(dlclose(layer), 0);
    EXPECT_EQ(ftdiState().open, 0);
    EXPECT_FALSE(kq4u.usbDevice().interfaceClaimed());
    EXPECT_EQ(kq4u.usbDevice().checkSettled(), "");
    EXPECT_EQ(chip.misuseCount(), 0u);
    EXPECT_EQ(ftemu_protocol_error_count(), 0u);
    // The emulator's adapter outlives this test, so the local device is detached before it goes
    // out of scope.
    sim::kq3::detachFromAdapter(0);
    ftemu_reset();
}

}  // namespace
