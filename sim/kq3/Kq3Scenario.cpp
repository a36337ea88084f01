/*
 * Builds ready-wired simulations: a slave chain on the chip's line and an SPI device on the chip,
 * chosen by name, by environment variable or from a chain the caller supplies. All routes end in
 * the private constructor, so chip, device and line are joined in one way. For moving variants the
 * name also picks a callback that works out the slave's position from the time it is given.
 */
#include "sim/kq3/Kq3Scenario.h"

#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "sim/biss/SlaveEds.h"
#include "sim/qz/QzChip.h"
#include "sim/qzx/QzxScenario.h"

namespace sim::kq3 {

namespace {

constexpr uint8_t edsBank = 1;
constexpr uint8_t qzxKq3Version = 132;
constexpr uint8_t qzxKq3Revision = 1;

std::shared_ptr<biss_sim::SlaveChain> oneSlave() {
    auto chain = std::make_shared<biss_sim::SlaveChain>(1);
    chain->slave(0).setDataChannel(biss_sim::DataChannelConfig{});
    chain->slave(0).setPosition(0x123456);
    biss_sim::placeEds(chain->slave(0), edsBank, biss_sim::scenarioEds());
    return chain;
}

// The QZ chip in BiSS mode: 12 multi-turn and 13 single-turn bits, at 0x123456.
std::shared_ptr<biss_sim::SlaveChain> oneQzChip(std::shared_ptr<sim::qz::QzChip>& chip) {
    auto chain = std::make_shared<biss_sim::SlaveChain>(1);
    chip = sim::qz::QzChip::attachTo(chain->slave(0));
    chip->setRegister(19, 0xC3);
    chip->setRegister(20, 0x44);
    chip->setVersion(0x11);
    chip->setPosition(0x123456);
    return chain;
}

std::shared_ptr<biss_sim::SlaveChain> oneQzxChip() {
    auto chain = std::make_shared<biss_sim::SlaveChain>(1);
    sim::qzx::QzxScenario::attach(chain->slave(0));
    return chain;
}

}  // namespace

// The pointer is copied into slaves and moved on only in the body, so chain() and the line share
// one chain. spi takes a reference to kq3, which is declared before it and is therefore already
// built.
Kq3Scenario::Kq3Scenario(std::shared_ptr<biss_sim::SlaveChain> chain, BissChainLine::Motion motion)
    : slaves(chain), spi(kq3) {
    kq3.attachLine(std::make_shared<BissChainLine>(std::move(chain), std::move(motion)));
}

std::unique_ptr<Kq3Scenario> Kq3Scenario::fromName(const std::string& name) {
    if (name == "still") {
        return std::unique_ptr<Kq3Scenario>(new Kq3Scenario(oneSlave(), {}));
    }
    if (name == "moving") {
        // The position is absolute, so it replaces the 0x123456 set by oneSlave(): at 0.5 s it is
        // 50000.
        auto motion = [](biss_sim::SlaveChain& chain, double seconds) {
            chain.slave(0).setPosition(static_cast<uint64_t>(seconds * 100000.0));
        };
        return std::unique_ptr<Kq3Scenario>(new Kq3Scenario(oneSlave(), motion));
    }
    if (name == "qz-still" || name == "qz-moving") {
        std::shared_ptr<sim::qz::QzChip> chip;
        auto chain = oneQzChip(chip);
        BissChainLine::Motion motion;
        if (name == "qz-moving") {
            // Capturing the shared pointer by value keeps the chip model alive as long as the
            // callback. Here the start value is added: at 0.5 s the position is 0x123456 + 50000.
            motion = [chip](biss_sim::SlaveChain&, double seconds) {
                chip->setPosition(0x123456 + static_cast<uint64_t>(seconds * 100000.0));
            };
        }
        std::unique_ptr<Kq3Scenario> s(new Kq3Scenario(std::move(chain), std::move(motion)));
        s->chip().setIdentification(131, 1);
        return s;
    }
    if (sim::qzx::QzxScenario::isScenario(name)) {
        BissChainLine::Motion motion;
        if (sim::qzx::QzxScenario::isMoving(name)) {
            motion = [](biss_sim::SlaveChain& chain, double seconds) {
                sim::qzx::QzxScenario::move(chain.slave(0), static_cast<uint64_t>(
                                                                seconds * sim::qzx::QzxScenario::movingCountsPerSecond));
            };
        }
        std::unique_ptr<Kq3Scenario> scenario(new Kq3Scenario(oneQzxChip(), std::move(motion)));
        // The QZX device layer takes a KQ3 by the version it reports: 132.
        scenario->chip().setIdentification(qzxKq3Version, qzxKq3Revision);
        return scenario;
    }
    return nullptr;
}

std::unique_ptr<Kq3Scenario> Kq3Scenario::withChain(std::shared_ptr<biss_sim::SlaveChain> chain,
                                                    BissChainLine::Motion motion) {
    // chain() dereferences the stored pointer without a check, so a null chain is refused before
    // anything is built.
    if (chain == nullptr) {
        throw std::invalid_argument("Kq3Scenario needs a slave chain");
    }
    return std::unique_ptr<Kq3Scenario>(new Kq3Scenario(std::move(chain), std::move(motion)));
}

std::unique_ptr<Kq3Scenario> Kq3Scenario::fromEnvironment() {
    const char* name = std::getenv(environmentVariable);
    // getenv returns null for an unset variable, and a std::string must not be made from null, so
    // that case ends here.
    return name == nullptr ? nullptr : fromName(name);
}

}  // namespace sim::kq3
