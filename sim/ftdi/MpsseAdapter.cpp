#include "sim/ftdi/MpsseAdapter.h"

#include <algorithm>
#include <cstdio>

namespace ftemu {

namespace {

enum class Kind { SetLow, SetHigh, ReadLow, ReadHigh, Divisor, LoopbackOff, SendImmediate, Bytes, Bits };

struct Opcode {
    uint8_t code;
    Kind kind;
    bool writes;
    bool reads;
};

// The commands the adapter accepts; anything else is a protocol error.
constexpr Opcode kOpcodes[] = {
    {0x80, Kind::SetLow, false, false},       {0x82, Kind::SetHigh, false, false},
    {0x81, Kind::ReadLow, false, true},       {0x83, Kind::ReadHigh, false, true},
    {0x86, Kind::Divisor, false, false},      {0x85, Kind::LoopbackOff, false, false},
    {0x87, Kind::SendImmediate, false, false},
    {0x35, Kind::Bytes, true, true},          {0x30, Kind::Bytes, true, true},
    {0x15, Kind::Bytes, true, false},         {0x10, Kind::Bytes, true, false},
    {0x25, Kind::Bytes, false, true},         {0x20, Kind::Bytes, false, true},
    {0x11, Kind::Bytes, true, false},
    {0x13, Kind::Bits, true, false},          {0x17, Kind::Bits, true, false},
    {0x12, Kind::Bits, true, false},
};

const Opcode* findOpcode(uint8_t code) {
    for (const auto& op : kOpcodes) {
        if (op.code == code) {
            return &op;
        }
    }
    return nullptr;
}

// Bit 0 of a clocking opcode: data out on the falling edge; bit 2: data in on the falling edge.
ClockEdge outEdge(uint8_t opcode) { return (opcode & 0x01) != 0 ? ClockEdge::Falling : ClockEdge::Rising; }
ClockEdge inEdge(uint8_t opcode) { return (opcode & 0x04) != 0 ? ClockEdge::Falling : ClockEdge::Rising; }

std::string describe(const char* what, uint8_t opcode, std::size_t offset) {
    char text[96];
    std::snprintf(text, sizeof text, "%s 0x%02X at byte %zu of the write", what, opcode, offset);
    return text;
}

}  // namespace

MpsseAdapter::MpsseAdapter(std::string description_, std::string serial_)
    : description(std::move(description_)), serial(std::move(serial_)) {}

void MpsseAdapter::beginSession(uintptr_t id) {
    open = true;
    session = id;
    bitMode = 0;
}

void MpsseAdapter::setBitMode(uint8_t mode) {
    bitMode = mode;
    if (mode == 2) {
        // Entering MPSSE: every line an input until a GPIO command says otherwise.
        lowValue = lowDirection = highValue = highDirection = 0;
        updateChipSelects();
    }
}

bool MpsseAdapter::pinActive(uint32_t pin, bool activeLow) const {
    const uint8_t value = pin < 8 ? lowValue : highValue;
    const uint8_t direction = pin < 8 ? lowDirection : highDirection;
    const uint8_t mask = static_cast<uint8_t>(1u << (pin % 8));
    if ((direction & mask) == 0) {
        return false;
    }
    return ((value & mask) != 0) != activeLow;
}

void MpsseAdapter::updateChipSelects() {
    for (auto& [pin, attached] : devices_) {
        const bool active = pinActive(pin, attached.activeLow);
        if (active == attached.selected) {
            continue;
        }
        attached.selected = active;
        busEvents.push_back(ftemu_bus_event{pin, active ? 1 : 0, time});
        if (active) {
            attached.device->select(time);
        } else {
            attached.device->deselect(time);
        }
    }
}

void MpsseAdapter::notifyIdle() {
    for (auto& entry : devices_) {
        if (!entry.second.selected) {
            entry.second.device->timeAdvanced(time);
        }
    }
}

void MpsseAdapter::advanceTime(uint64_t ticks) {
    time += ticks;
    notifyIdle();
}

void MpsseAdapter::attach(uint32_t pin, bool activeLow, SpiDevice* device) {
    devices_[pin] = Attached{device, activeLow, false};
    updateChipSelects();
}

void MpsseAdapter::detach(uint32_t pin) { devices_.erase(pin); }

void MpsseAdapter::clockBits(uint8_t opcode, const uint8_t* out, uint32_t bytes, uint32_t lastBits,
                             bool writes, bool reads, std::vector<uint8_t>& replies) {
    SpiClocking clocking;
    const bool idleHigh = (lowValue & 0x01) != 0;
    clocking.outEdge = outEdge(opcode);
    clocking.inEdge = inEdge(opcode);
    const bool outOnLeadingEdge = (clocking.outEdge == ClockEdge::Rising) != idleHigh;
    clocking.mode = (idleHigh ? 2 : 0) + (outOnLeadingEdge ? 1 : 0);
    clocking.divisor = divisor;
    const uint64_t ticksPerBit = static_cast<uint64_t>(divisor) + 1;

    std::vector<SpiDevice*> targets;
    for (auto& entry : devices_) {
        if (entry.second.selected) {
            targets.push_back(entry.second.device);
        }
    }
    const uint32_t units = bytes + (lastBits != 0 ? 1 : 0);
    for (uint32_t i = 0; i < units; ++i) {
        SpiBits bits;
        bits.count = i < bytes ? 8 : lastBits;
        bits.mosi = writes ? out[i] : 0;
        bits.hostWrites = writes;
        bits.hostReads = reads;
        bits.opcode = opcode;
        bits.clocking = clocking;
        bits.time = time;
        // Data-in floats high while no device drives it; devices selected
        // together can only pull it low.
        uint8_t miso = 0xFF;
        for (SpiDevice* target : targets) {
            miso &= target->exchange(bits);
        }
        if (reads) {
            replies.push_back(miso);
        }
        time += ticksPerBit * bits.count;
        clockedBits += bits.count;
    }
    notifyIdle();
}

void MpsseAdapter::execute(const uint8_t* data, std::size_t length,
                           std::vector<std::string>& errors) {
    if (!inMpsseMode()) {
        errors.push_back("write of " + std::to_string(length) + " bytes outside MPSSE mode");
        return;
    }
    std::vector<uint8_t> replies;
    std::size_t at = 0;
    while (at < length) {
        const uint8_t code = data[at];
        const Opcode* op = findOpcode(code);
        if (op == nullptr) {
            errors.push_back(describe("unknown opcode", code, at));
            break;
        }
        const std::size_t left = length - at - 1;
        const uint8_t* operand = data + at + 1;
        std::size_t needed = 0;
        switch (op->kind) {
            case Kind::SetLow: case Kind::SetHigh: case Kind::Divisor: needed = 2; break;
            case Kind::ReadLow: case Kind::ReadHigh: case Kind::LoopbackOff: case Kind::SendImmediate:
                needed = 0; break;
            case Kind::Bytes:
                needed = 2;
                if (left >= 2 && op->writes) {
                    needed += static_cast<std::size_t>(operand[0] | (operand[1] << 8)) + 1;
                }
                break;
            case Kind::Bits: needed = 2; break;
        }
        if (left < needed) {
            errors.push_back(describe("truncated command", code, at));
            break;
        }
        switch (op->kind) {
            case Kind::SetLow:
                lowValue = operand[0];
                lowDirection = operand[1];
                updateChipSelects();
                break;
            case Kind::SetHigh:
                highValue = operand[0];
                highDirection = operand[1];
                updateChipSelects();
                break;
            case Kind::ReadLow:
                replies.push_back(static_cast<uint8_t>((lowValue & lowDirection) | (inputLow & ~lowDirection)));
                break;
            case Kind::ReadHigh:
                replies.push_back(static_cast<uint8_t>((highValue & highDirection) | (inputHigh & ~highDirection)));
                break;
            case Kind::Divisor:
                divisor = static_cast<uint16_t>(operand[0] | (operand[1] << 8));
                break;
            case Kind::LoopbackOff:
                loopback = false;
                break;
            case Kind::SendImmediate:
                ++sendImmediates;
                break;
            case Kind::Bytes:
            case Kind::Bits: {
                if ((lowDirection & 0x01) == 0) {
                    errors.push_back(describe("clocking with pin 0 not an output,", code, at));
                }
                if (op->kind == Kind::Bytes) {
                    const uint32_t count = static_cast<uint32_t>(operand[0] | (operand[1] << 8)) + 1;
                    clockBits(code, operand + 2, count, 0, op->writes, op->reads, replies);
                } else if (operand[0] > 7) {
                    errors.push_back("bit count " + std::to_string(operand[0] + 1u) +
                                     " outside 1..8 " + describe("in", code, at));
                } else {
                    clockBits(code, operand + 1, 0, operand[0] + 1u, op->writes, op->reads, replies);
                }
                break;
            }
        }
        at += 1 + needed;
    }
    if (!replies.empty()) {
        deliver(std::move(replies));
    }
}

void MpsseAdapter::setReplyTiming(ftemu_reply_timing timing, uint32_t delayPolls) {
    timing_ = timing;
    delayPolls_ = delayPolls;
}

void MpsseAdapter::deliver(std::vector<uint8_t>&& produced) {
    repliesAwaited_ = true;
    if (timing_ == FTEMU_REPLY_IMMEDIATE && flight_.empty()) {
        visible_.insert(visible_.end(), produced.begin(), produced.end());
        return;
    }
    flight_.push_back(Batch{std::move(produced),
                            timing_ == FTEMU_REPLY_DELAYED ? delayPolls_ : 0,
                            timing_ == FTEMU_REPLY_WITHHELD});
    ripen();
}

// Moves ready batches to the readable queue, keeping the order they were made in.
void MpsseAdapter::ripen() {
    while (!flight_.empty() && !flight_.front().withheld && flight_.front().pollsLeft == 0) {
        auto& bytes = flight_.front().bytes;
        visible_.insert(visible_.end(), bytes.begin(), bytes.end());
        flight_.pop_front();
    }
}

void MpsseAdapter::releaseReplies() {
    for (auto& batch : flight_) {
        batch.withheld = false;
        batch.pollsLeft = 0;
    }
    ripen();
}

uint32_t MpsseAdapter::poll() {
    for (auto& batch : flight_) {
        if (!batch.withheld && batch.pollsLeft > 0) {
            --batch.pollsLeft;
        }
    }
    ripen();
    return readable();
}

bool MpsseAdapter::chargePoll() {
    repliesAwaited_ = false;
    if (latencyTicks != 0) {
        advanceTime(latencyTicks);
    }
    return true;
}

bool MpsseAdapter::chargeRead() { return repliesAwaited_ && chargePoll(); }

uint32_t MpsseAdapter::inFlight() const {
    uint32_t total = 0;
    for (const auto& batch : flight_) {
        total += static_cast<uint32_t>(batch.bytes.size());
    }
    return total;
}

std::vector<uint8_t> MpsseAdapter::take(uint32_t count) {
    const auto n = std::min<std::size_t>(count, visible_.size());
    std::vector<uint8_t> bytes(visible_.begin(), visible_.begin() + static_cast<std::ptrdiff_t>(n));
    visible_.erase(visible_.begin(), visible_.begin() + static_cast<std::ptrdiff_t>(n));
    return bytes;
}

uint32_t MpsseAdapter::dropReplies() {
    repliesAwaited_ = false;
    const uint32_t dropped = readable() + inFlight();
    visible_.clear();
    flight_.clear();
    return dropped;
}

}  // namespace ftemu
