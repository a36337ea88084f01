#pragma once
// One fuzz input as a configuration file loaded into a configured connection: only the
// documented errors come out, a failure leaves the connection as it was, and what a loaded
// connection writes loads again with the same parameters.

#include <cstdint>
#include <stdexcept>
#include <string>

#include "FuzzCheck.h"
#include "biss/connection/BissHandle.h"
#include "files/ConfigXml.h"
#include "foundation/VxException.h"
#include "tests/biss/connection/HandleSnapshot.h"

namespace qzx_fuzz {

// Not the state after construction, so that a change to any part would show.
inline void configureForFuzzing(biss_2wq::BissHandle& handle) {
    handle.SetComParam(eBISS_FREQ_MASTER, 7);
    handle.SetComParam(eBISS_OPTION15, 0xFFFFFFFF);
    for (uint32_t slave = 0; slave < BISS_FRAME_SLAVE_COUNT; slave += 3) {
        handle.SetFrameParam(slave, eBISS_FRAME_TOTAL_LENGTH, 20 + slave);
        handle.SetFrameParam(slave, eBISS_FRAME_CONTENT_COUNT, 2);
        handle.dataChannelOf(slave).contents[1].label = "L" + std::to_string(slave);
        handle.slaveInfoOf(slave).slaveLabel = "S" + std::to_string(slave);
    }
}

inline void checkConfig(const uint8_t* data, size_t size) {
    using connection_test::Snapshot;
    const std::string text(reinterpret_cast<const char*>(data), size);
    biss_2wq::BissHandle handle;
    configureForFuzzing(handle);
    const Snapshot before = Snapshot::of(handle);
    try {
        biss_lib::loadConfigFromXmlString(text, handle);
    } catch (const qarn::VxException&) {
        require(Snapshot::of(handle) == before, "a refused file changed the connection");
        return;
    } catch (const std::logic_error&) {
        require(Snapshot::of(handle) == before, "a refused file changed the connection");
        return;
    }
    const std::string saved = biss_lib::saveConfigToXmlString(handle);
    biss_2wq::BissHandle fresh;
    biss_lib::loadConfigFromXmlString(saved, fresh);
    require(Snapshot::of(fresh).comParams == Snapshot::of(handle).comParams, "communication parameters differ");
    for (uint32_t slave = 0; slave < BISS_FRAME_SLAVE_COUNT; ++slave) {
        for (uint32_t type = 0; type < BISS_FRAME_PARAM_COUNT; ++type) {
            if (type != eBISS_FRAME_RESERVED4) {
                uint32_t want = 0;
                uint32_t got = 0;
                handle.GetFrameParam(slave, type, &want);
                fresh.GetFrameParam(slave, type, &got);
                require(type == eBISS_FRAME_SLAVE_NUMBER || want == got, "frame parameters differ");
            }
        }
    }
}

}  // namespace qzx_fuzz
