/*
 * Gives tests a view behind the C calls: a handle number is resolved through the global core to
 * its connection, and the BissHandle inside it is copied field by field into a Snapshot. The copy
 * holds values, not references, so one taken before a call stays as it was and can be compared
 * with one taken after. Channels and contents are flattened into tuples, which brings comparison
 * without needing operators on the biss types.
 */
#pragma once
// A snapshot of everything a connection's record holds, to show that a refused call changed
// nothing. Without the test framework: the fuzz targets take it too.

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "biss/connection/BISSConnection.h"
#include "biss/eds/SimpleEDSconnector.h"

namespace connection_test {

inline qarn::BISS_Dll::BissCore& core() { return qarn::BISS_Dll::DllCore(); }

// Throws if the handle is not open. The reference is valid only while the connection stays open,
// so don't keep it across a close.
inline const qarn::BISS_Dll::BISSConnection& connectionOf(uint32_t handle) {
    const auto connection = core().handles.getPointer(static_cast<int>(handle));
    if (!connection) {
        throw std::logic_error("handle not open");
    }
    return *connection;
}

inline const biss_2wq::BissHandle& handleOf(uint32_t handle) { return connectionOf(handle).bissHandle; }

using ContentFields = std::tuple<std::string, uint8_t, uint8_t, uint32_t, uint32_t, uint32_t, std::string, std::string>;
using ChannelFields = std::tuple<uint32_t, uint32_t, uint16_t, uint16_t, bool, bool, bool, uint32_t, bool,
                                 std::vector<ContentFields>, uint32_t>;

// A field not listed here is not compared, so a new member of DataChannel or DataChannelContent
// has to be added both here and in the tuple types above.
inline ChannelFields fieldsOf(const biss::DataChannel& c) {
    std::vector<ContentFields> contents;
    for (const biss::DataChannelContent& k : c.contents) {
        contents.emplace_back(k.label, k.flag, k.reserved, k.bitLength, k.valueCount, k.extraValue, k.secondText,
                              k.typeText);
    }
    // The order must match ChannelFields. The compiler won't notice two swapped fields of the same
    // type.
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
    std::vector<std::tuple<std::string, std::string, std::string>> slaveInfos;

    static Snapshot of(uint32_t handle) { return of(handleOf(handle)); }

    static Snapshot of(const biss_2wq::BissHandle& h) {
        Snapshot s;
        // Reads each parameter through its adaptor, so the comparison sees the values the adaptor
        // reports for ids 0 up to the count.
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
        for (const biss::SlaveInfo& info : h.getSlaveInfos()) {
            s.slaveInfos.emplace_back(info.slaveLabel, info.manufacturerLabel, info.thirdLabel);
        }
        return s;
    }

    // Compares each member of the struct. A new one must be filled in of() and added here, or a
    // change to it goes unseen.
    bool operator==(const Snapshot& o) const {
        return comParams == o.comParams && frameParams == o.frameParams && totalLength == o.totalLength &&
               grayUpperBit == o.grayUpperBit && grayLowerBit == o.grayLowerBit && channels == o.channels &&
               common == o.common && bp == o.bp && interfaceType == o.interfaceType && slaveInfos == o.slaveInfos;
    }
};

}  // namespace connection_test
