#pragma once
// A register-level stand-in for the KQ4U adapter: a plain register bank that records
// every write and read, and a minimal chip that finishes what INSTR and INIT start at
// once. Tests of the KQ4 driver assert the registers it wrote.

#include "biss/master/kq4/Kq4ControllerInterface.h"

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace kq4_test {

class FakeKq4Controller : public biss::master::Kq4::ControllerInterface {
public:
    using RegisterMap = chip::RegisterMap<unsigned char, unsigned char>;

    std::map<unsigned char, unsigned char> bank{{0xF0, 0xFD}, {0xEA, 4}};
    std::vector<RegisterMap> writes;
    std::vector<std::vector<unsigned char>> reads;
    struct Burst {
        std::vector<unsigned char> addresses;
        unsigned int frames;
        double framePeriod;
        std::uint32_t timeout;
    };
    std::vector<Burst> bursts;
    std::vector<RegisterMap> burstReplies;  // handed out by readMultiCycleKq4Registers
    bool ttl = false;
    int clears = 0;
    int reconnects = 0;
    // The chip's side: finishes frames and INIT at once unless told otherwise.
    bool frameHangs = false;
    bool initHangs = false;
    // REGBYTES after a register access, from the request's byte count.
    std::function<unsigned char(unsigned int count)> registerBytes = [](unsigned int count) {
        return static_cast<unsigned char>(count & 0x3F);
    };
    // Called after every write with the registers written.
    std::function<void(RegisterMap const&)> afterWrite;

    void reset() override {}
    void clearInputBuffer() override { ++clears; }

    RegisterMap writeKq4Registers(RegisterMap const& registers) override {
        writes.push_back(registers);
        for (auto const& [address, value] : registers) {
            bank[address] = value;
        }
        auto const instruction = registers.registers.find(0xF4);
        if (instruction != registers.registers.end()) {
            unsigned char f4 = instruction->second;
            unsigned int const instr = (f4 >> 1) & 0x7;
            if (instr == 4) {
                bank[0xF3] = registerBytes((bank[0xE3] & 0x3F) + 1u);
            }
            if (instr != 0 && !frameHangs) {
                f4 = static_cast<unsigned char>(f4 & ~0x0E);
            }
            if ((f4 & 0x10) != 0 && !initHangs) {
                f4 = static_cast<unsigned char>(f4 & ~0x10);
            }
            bank[0xF4] = f4;
        }
        if (afterWrite) {
            afterWrite(registers);
        }
        RegisterMap reply = registers;
        reply.setRegisterValue(0xF0, bank[0xF0]);
        return reply;
    }

    RegisterMap readKq4Registers(std::vector<unsigned char> const& addresses) override {
        reads.push_back(addresses);
        RegisterMap reply;
        for (unsigned char const a : addresses) {
            reply.setRegisterValue(a, bank[a]);
        }
        reply.setRegisterValue(0xF0, bank[0xF0]);
        return reply;
    }

    std::vector<RegisterMap> readMultiCycleKq4Registers(std::vector<unsigned char> const& addresses,
                                                        unsigned int frames, double framePeriod,
                                                        std::uint32_t timeout) override {
        bursts.push_back({addresses, frames, framePeriod, timeout});
        return burstReplies;
    }

    void enableTtl(bool on) override { ttl = on; }
    bool isTtlEnabled() override { return ttl; }
    std::string getSerial() const override { return "FAKE"; }
    void reconnect() override { ++reconnects; }

    // The value written last to a register, over all writes.
    int lastWritten(unsigned char address) const {
        for (auto it = writes.rbegin(); it != writes.rend(); ++it) {
            if (it->contains(address)) {
                return it->getRegisterValue(address);
            }
        }
        return -1;
    }
};

}  // namespace kq4_test
