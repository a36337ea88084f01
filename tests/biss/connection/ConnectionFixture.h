#pragma once
// Connections opened through the BISS_* functions and closed again after each test, and a
// snapshot of everything a connection's record holds, to show that a refused call changed
// nothing.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "biss/connection/BISSConnection.h"
#include "biss/connection/BISS_2WQ_interface.h"
#include "biss/eds/SimpleEDSconnector.h"

namespace connection_test {

inline qarn::BISS_Dll::BissCore& core() { return qarn::BISS_Dll::DllCore(); }

inline const qarn::BISS_Dll::BISSConnection& connectionOf(uint32_t handle) {
    const auto connection = core().handles.getPointer(static_cast<int>(handle));
    if (!connection) {
        throw std::logic_error("handle not open");
    }
    return *connection;
}

inline const biss_2wq::BissHandle& handleOf(uint32_t handle) { return connectionOf(handle).bissHandle; }

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core().handles.connections.empty()); }

    void TearDown() override {
        std::vector<int> open;
        for (const auto& entry : core().handles.connections) {
            open.push_back(entry.first);
        }
        for (const int handle : open) {
            BISS_Close(static_cast<uint32_t>(handle));
        }
    }

    static uint32_t openConnection() {
        uint32_t handle = 0;
        EXPECT_EQ(BISS_Open(&handle), 0);
        return handle;
    }
};

using ContentFields = std::tuple<std::string, uint8_t, uint8_t, uint32_t, uint32_t, uint32_t, std::string, std::string>;
using ChannelFields = std::tuple<uint32_t, uint32_t, uint16_t, uint16_t, bool, bool, bool, uint32_t, bool,
                                 std::vector<ContentFields>, uint32_t>;

inline ChannelFields fieldsOf(const biss::DataChannel& c) {
    std::vector<ContentFields> contents;
    for (const biss::DataChannelContent& k : c.contents) {
        contents.emplace_back(k.label, k.flag, k.reserved, k.bitLength, k.valueCount, k.extraValue, k.secondText,
                              k.typeText);
    }
    return {c.dataLength,        c.crcPolynomial,      c.crcStartValue,
            c.crcPostXor,        c.actuator,           c.sensor,
            c.scdActuatorStopBit, static_cast<uint32_t>(c.dataAlignment), c.grayEncoding,
            contents,            c.slaveNumber};
}

// Everything of the record a BISS_* call of this layer can change, and the error log's size.
struct Snapshot {
    std::array<uint32_t, BISS_COM_PARAM_COUNT> comParams{};
    biss_2wq::BissHandle::FrameParamWords frameParams{};
    biss_2wq::BissHandle::SlaveWords totalLength{};
    biss_2wq::BissHandle::SlaveWords grayUpperBit{};
    biss_2wq::BissHandle::SlaveWords grayLowerBit{};
    std::vector<ChannelFields> channels;
    std::array<uint8_t, 64> common{};
    std::array<uint8_t, 64> bp{};
    uint8_t interfaceType = 0;

    static Snapshot of(uint32_t handle) {
        const biss_2wq::BissHandle& h = handleOf(handle);
        Snapshot s;
        for (uint32_t id = 0; id < BISS_COM_PARAM_COUNT; ++id) {
            s.comParams[id] = biss_2wq::comParamAdaptor(h, static_cast<BISS_ComParamEnum>(id)).get();
        }
        s.frameParams = h.getFrameParams();
        s.totalLength = h.getTotalLength();
        s.grayUpperBit = h.getGrayUpperBit();
        s.grayLowerBit = h.getGrayLowerBit();
        for (const biss::DataChannel& c : h.getDataChannels()) {
            s.channels.push_back(fieldsOf(c));
        }
        s.common = h.getEdsConnector().commonPart().data();
        s.bp = h.getEdsConnector().bpPart().data();
        s.interfaceType = h.getInterfaceType();
        return s;
    }

    bool operator==(const Snapshot& o) const {
        return comParams == o.comParams && frameParams == o.frameParams && totalLength == o.totalLength &&
               grayUpperBit == o.grayUpperBit && grayLowerBit == o.grayLowerBit && channels == o.channels &&
               common == o.common && bp == o.bp && interfaceType == o.interfaceType;
    }
};

// Code, category and details the status holds after the last call.
struct StatusSeen {
    int code;
    int category;
    std::string details;
};
inline StatusSeen status() { return {core().status.code, core().status.category, core().status.details}; }

// BISS_ReadSCD into canaried arrays and words, so that what the call did not write shows.
inline constexpr uint32_t canary = 0xC0FFEE11;

struct ScdResult {
    int code;
    std::array<uint32_t, 9> high;
    std::array<uint32_t, 9> low;
    uint32_t crcStatus;
    uint32_t done;
};

inline ScdResult readScd(uint32_t handle, uint32_t withRegisterAccess = 0) {
    ScdResult r{};
    r.high.fill(canary);
    r.low.fill(canary);
    r.crcStatus = canary;
    r.done = canary;
    r.code = BISS_ReadSCD(handle, r.high.data(), r.low.data(), &r.crcStatus, withRegisterAccess, &r.done);
    return r;
}

}  // namespace connection_test
