#pragma once
// The QZX sensor of the emulated adapters' scenarios "qzx-still" and "qzx-moving"
// (KQ3SIM_SCENARIO, KQ4SIM_SCENARIO): one QZX chip in BiSS mode with 12 multiturn bits
// (register 19 = 0x43) and 13 single-turn bits (register 20 = 0x24), so that a host reads
// turns and position in the special frame layout with its two status bits below them.

#include <cstdint>
#include <memory>
#include <string_view>

#include "sim/biss/Slave.h"
#include "sim/qzx/QzxChip.h"

namespace sim::qzx {

struct QzxScenario {
    static constexpr std::string_view stillName = "qzx-still";
    static constexpr std::string_view movingName = "qzx-moving";
    static constexpr unsigned turnBits = 12;
    static constexpr unsigned singleTurnBits = 13;
    // Where the still sensor stands (and the moving one starts): turn 0x5A3, position 0x1234.
    static constexpr uint64_t stillTurns = 0x5A3;
    static constexpr uint64_t stillSingleTurn = 0x1234;
    static constexpr uint64_t stillPosition = (stillTurns << singleTurnBits) | stillSingleTurn;
    // Counts per second of chip time (KQ3U) and per frame (KQ4U) of the moving sensor.
    static constexpr double movingCountsPerSecond = 100000.0;
    static constexpr uint64_t movingCountsPerFrame = 1000;

    static bool isScenario(std::string_view name) { return name == stillName || name == movingName; }
    static bool isMoving(std::string_view name) { return name == movingName; }

    // A QZX chip on slave with the scenario's registers, standing at stillPosition.
    static std::shared_ptr<QzxChip> attach(biss_sim::Slave& slave);
    // The QZX chip on slave at stillPosition + counts, wrapped to the sensor's bits.
    static void move(biss_sim::Slave& slave, uint64_t counts);
};

}  // namespace sim::qzx
