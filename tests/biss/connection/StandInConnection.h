#pragma once
// A connection test whose interface selections take the recording stand-in master.

#include <cstdint>
#include <memory>

#include "ConnectionFixture.h"
#include "RecordingMaster.h"

namespace connection_test {

// One open connection whose selections of any type take a RecordingMaster on `script`.
class StandInConnection : public ConnectionTest {
protected:
    void SetUp() override {
        ConnectionTest::SetUp();
        standIn = biss_2wq::BissHandleTestSeam::standIn(
            [this](uint32_t) { return std::make_unique<RecordingMaster>(script); });
        handle = openConnection();
    }
    void TearDown() override {
        ConnectionTest::TearDown();
        standIn.reset();
    }

    // Selects the interface and forgets the calls of the selection.
    void select(uint32_t type) {
        ASSERT_EQ(BISS_SetInterface(handle, type, ""), 0);
        script->calls.clear();
    }

    std::shared_ptr<RecordingMaster::Script> script = std::make_shared<RecordingMaster::Script>();
    std::unique_ptr<biss_2wq::BissHandleTestSeam::Guard> standIn;
    uint32_t handle = 0;
};

}  // namespace connection_test
