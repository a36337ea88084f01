#include "sim/qzx/QzxScenario.h"

namespace sim::qzx {

namespace {

constexpr uint8_t multiturnRegister = 19;
constexpr uint8_t multiturnOn12Bits = 0x43;
constexpr uint8_t resolutionOf13BitsInBiss = (4 << 3) | QzxChip::bissBit;
constexpr uint64_t positionMask = (uint64_t{1} << (QzxScenario::turnBits + QzxScenario::singleTurnBits)) - 1;

}  // namespace

std::shared_ptr<QzxChip> QzxScenario::attach(biss_sim::Slave& slave) {
    std::shared_ptr<QzxChip> chip = QzxChip::attachTo(slave);
    chip->setRegister(multiturnRegister, multiturnOn12Bits);
    chip->setRegister(QzxChip::interfaceRegister, resolutionOf13BitsInBiss);
    chip->setPosition(stillPosition);
    return chip;
}

void QzxScenario::move(biss_sim::Slave& slave, uint64_t counts) {
    if (auto* chip = dynamic_cast<QzxChip*>(slave.chip())) {
        chip->setPosition((stillPosition + counts) & positionMask);
    }
}

}  // namespace sim::qzx
