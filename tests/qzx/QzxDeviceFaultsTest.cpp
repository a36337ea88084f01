// The QZX device object over a stand-in BiSS master that records the connection layer's
// calls: master statuses the emulated adapters cannot give (18 at the selection, 12 in the
// middle of the configuration read and write).

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/CommunicationInterfaceException.h"
#include "foundation/VxException.h"
#include "qzx/QZX.h"
#include "tests/biss/connection/ConnectionFixture.h"
#include "tests/biss/connection/RecordingMaster.h"

namespace {

using connection_test::RecordingMaster;

constexpr uint32_t kq4u = 5;
constexpr uint32_t masterVersion = 0x47;
constexpr uint8_t chipVersion = 0x4C;
constexpr uint8_t bissInterfaceBits = 0x04;  // register 20: the chip answers over BiSS

// A status the connection layer itself has no error kind for, raised by the master.
qarn::VxException statusError(int16_t code) {
    qarn::VxException error("stand-in status");
    error.code = code;
    return error;
}

class QzxStandInTest : public connection_test::ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        script->registers = [](unsigned char address) {
            // REVISION, VERSION and a register 226 that keeps the test value.
            const unsigned char value = address == 234 ? 1 : address == 235 ? masterVersion : address == 226 ? 17 : 0;
            return std::map<unsigned char, unsigned char>{{address, value}};
        };
        script->readBytes = [](unsigned char address, unsigned char count) {
            std::vector<unsigned char> bytes(count, 0);
            for (unsigned i = 0; i < count; ++i) {
                const unsigned a = address + i;
                bytes[i] = a == 105 ? chipVersion : a == 20 ? bissInterfaceBits : 0;
            }
            return bytes;
        };
        script->fault = [this](const std::string& call) {
            // One chip on the line: slave 1 does not answer the detection.
            if (call.rfind("readSlaveRegisters 1 19", 0) == 0) {
                throw biss::exception::RegisterCommunicationFailed(std::string());
            }
            if (armed && raise && call.rfind(failing, 0) == 0) {
                raise();
            }
        };
        standIn = biss_2wq::BissHandleTestSeam::standIn(
            [this](uint32_t) { return std::make_unique<RecordingMaster>(script); });
        device = std::make_unique<QZXClass>();
        ASSERT_EQ(device->eOpen(), 0);
    }

    void TearDown() override {
        device.reset();
        standIn.reset();
        ConnectionTest::TearDown();
    }

    // The master raises the armed fault on the call whose record starts with failing.
    template <typename Error>
    void failOn(std::string operation, Error error) {
        failing = std::move(operation);
        raise = [error] { throw error; };
    }

    void selectAndReadChip() {
        ASSERT_EQ(device->eSetInterface(kq4u, ""), 0);
        ASSERT_EQ(device->eReadVersion(), 0);
        ASSERT_EQ(device->eReadParams(), 0);
        ASSERT_EQ(device->ulSlaveCnt, 1u);
    }

    size_t callIndex(const std::string& call, size_t from = 0) const {
        const auto& calls = script->calls;
        return static_cast<size_t>(std::find(calls.begin() + static_cast<std::ptrdiff_t>(from), calls.end(), call) -
                                   calls.begin());
    }

    uint32_t interfaceOfConnection() const {
        uint32_t type = 0xDEAD;
        EXPECT_EQ(BISS_GetInterface(device->ulBissHandle, &type), 0);
        return type;
    }

    std::shared_ptr<RecordingMaster::Script> script = std::make_shared<RecordingMaster::Script>();
    std::unique_ptr<biss_2wq::BissHandleTestSeam::Guard> standIn;
    std::unique_ptr<QZXClass> device;
    std::string failing;
    std::function<void()> raise;
    bool armed = false;
};

// BISS_SetInterface reports the failed identification read of an interface that stays
// selected; parameters 0 and 1 keep the values of the earlier selection.
TEST_F(QzxStandInTest, StatusEighteenAtSelectionGivesNineteenAndTheSelectionGoesOn) {
    failOn("readMasterRegister 234", statusError(18));
    ASSERT_EQ(device->eSetInterface(kq4u, ""), 0);
    ASSERT_EQ(device->eSetInterface(0, ""), 0);
    armed = true;
    script->calls.clear();
    EXPECT_EQ(device->eSetInterface(kq4u, ""), 19);
    EXPECT_EQ(device->eInterface, kq4u);
    EXPECT_EQ(interfaceOfConnection(), kq4u);
    uint32_t version = 0;
    ASSERT_EQ(device->eGetCfgValue(2, &version), 0);
    EXPECT_EQ(version, masterVersion);
    // The master register test ran, and the interface now counts for the configuration.
    EXPECT_LT(callIndex("writeMasterRegister 226 17"), script->calls.size());
    ASSERT_EQ(device->ulConfigBiss(eCONFIG_SENSOR, 30), 0u);
    EXPECT_LT(callIndex("writeMasterRegister 229 192"), script->calls.size());
}

struct SelectionFailure {
    const char* what;
    std::function<void()> raise;
    int code;
};

// Any other failed selection deselects again; 12 becomes 3.
TEST_F(QzxStandInTest, OtherStatusesAtSelectionDeselect) {
    const SelectionFailure cases[] = {
        {"master communication", [] { throw qarn::MasterCommFailed(); }, 3},
        {"transport", [] { throw usb::exception::CommunicationFailed("gone"); }, 8},
    };
    failing = "readMasterRegister 234";
    for (const SelectionFailure& c : cases) {
        SCOPED_TRACE(c.what);
        armed = false;
        raise = c.raise;
        ASSERT_EQ(device->eSetInterface(kq4u, ""), 0);
        ASSERT_EQ(device->eSetInterface(0, ""), 0);
        armed = true;
        EXPECT_EQ(device->eSetInterface(kq4u, ""), c.code);
        EXPECT_EQ(device->eInterface, 0u);
        EXPECT_EQ(interfaceOfConnection(), 0u);
    }
}

struct BlockFailure {
    const char* what;
    const char* failingCall;
    bool write;  // eWriteParams with verify, else eReadParams
};

// Status 12 in a configuration block restarts BiSS communication before 12 is returned;
// another status is only converted.
TEST_F(QzxStandInTest, MasterFailureInAConfigurationBlockRestartsCommunication) {
    const BlockFailure cases[] = {
        {"read, registers 0 to 31", "readSlaveRegisters 0 0 32", false},
        {"read, registers 32 to 59", "readSlaveRegisters 0 32 28", false},
        {"write", "writeSlaveRegisters 0 0 60", true},
        {"read-back after the write", "readSlaveRegisters 0 0 60", true},
    };
    for (const BlockFailure& c : cases) {
        SCOPED_TRACE(c.what);
        armed = false;
        selectAndReadChip();
        uint32_t p31 = 0;
        ASSERT_EQ(device->eGetParam(31, &p31), 0);
        ASSERT_EQ(p31, 1u);  // the read-back runs
        std::array<uint32_t, QZXClass::kWriteParamsResults> results{};
        auto run = [&] { return c.write ? device->eWriteParams(1, results.data()) : device->eReadParams(); };

        failOn(c.failingCall, qarn::MasterCommFailed());
        armed = true;
        script->calls.clear();
        EXPECT_EQ(run(), 12);
        const size_t failed = callIndex(c.failingCall);
        ASSERT_LT(failed, script->calls.size());
        EXPECT_EQ(callIndex("initCommunication", failed), failed + 1);

        // Another status: converted (24 is past the table: 13), no restart.
        failOn(c.failingCall, biss::exception::RegisterCommunicationFailed(std::string()));
        script->calls.clear();
        EXPECT_EQ(run(), 13);
        EXPECT_EQ(callIndex("initCommunication", callIndex(c.failingCall)), script->calls.size());
    }
}

}  // namespace
