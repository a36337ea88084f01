/*
 * Runs one register access as a state machine that advances by one BiSS frame per call. After
 * start, the caller asks nextCdm what to send, runs the frame and passes the CDS to frame, or
 * calls silentFrame if nothing answered, until running turns false. Both methods read the same
 * phase, step and done, so nextCdm must be asked before the frame is reported. A one-byte read
 * with an immediate start bit and no early stop takes 14 + 1 + 15 + 3 + 1 + 12 + 2 = 48 frames.
 */
#include "sim/kq3/Kq3RegisterEngine.h"

namespace sim::kq3 {

// Shifts the value in msb first. The final inversion gives an all-zero byte the CRC 0x0F; 0x01
// gives 0x03 ^ 0x0F = 0x0C.
uint8_t controlCrc(uint32_t value, unsigned int bits) {
    uint8_t crc = 0;
    for (unsigned int i = bits; i-- > 0;) {
        const bool feedback = (((crc >> 3) & 1u) != 0) != (((value >> i) & 1u) != 0);
        crc = static_cast<uint8_t>((crc << 1) & 0x0F);
        if (feedback) {
            crc ^= 0x03;
        }
    }
    return static_cast<uint8_t>(crc ^ 0x0F);
}

void Kq3RegisterEngine::start(const Request& request) {
    req = request;
    req.slaveId &= 0x07;
    req.address &= 0x7F;
    // A count of 0 stands for 32, and the cap keeps done within the 32-byte arrays.
    if (req.count == 0 || req.count > 32) {
        req.count = 32;
    }
    active = true;
    outcome = Outcome::Running;
    phase = Phase::Idle;
    step = 0;
    waited = 0;
    done = 0;
    frames = 0;
    if (!req.write) {
        bytes.fill(0);
    }
    // The CRC covers 11 bits: CTS, three id bits and seven address bits. Slave 2 with address 0x05
    // gives 0x505.
    headerCrc = controlCrc((1u << 10) | (static_cast<uint32_t>(req.slaveId) << 7) | req.address, 11);
}

void Kq3RegisterEngine::finish(Outcome o) {
    outcome = o;
    phase = Phase::Finished;
    active = false;
}

bool Kq3RegisterEngine::headerCdm(unsigned int position) const {
    if (position == 0) {
        return true;  // CTS: register access
    }
    if (position <= 3) {
        return ((req.slaveId >> (3 - position)) & 1u) != 0;
    }
    if (position <= 10) {
        return ((req.address >> (10 - position)) & 1u) != 0;
    }
    return ((headerCrc >> (14 - position)) & 1u) != 0;
}

bool Kq3RegisterEngine::byteCdm(unsigned int bit) const {
    const uint8_t value = req.data[done];
    if (bit < 8) {
        return ((value >> (7 - bit)) & 1u) != 0;
    }
    if (bit < 12) {
        return ((controlCrc(value, 8) >> (11 - bit)) & 1u) != 0;
    }
    return false;
}

// Ends the command in whatever phase it is, the idle frames included.
void Kq3RegisterEngine::silentFrame() {
    if (running()) {
        ++frames;
        finish(Outcome::NoReaction);
    }
}

Kq3RegisterEngine::CdmPair Kq3RegisterEngine::nextCdm() const {
    const auto plain = [](bool cdm) { return CdmPair{cdm, cdm}; };
    if (!running()) {
        return plain(false);
    }
    switch (phase) {
    case Phase::Idle:
        return plain(false);
    case Phase::Start:
        return plain(true);
    case Phase::Header:
        return plain(headerCdm(step));
    case Phase::ReadWriteBits: {
        // R then W, each echoed one frame later; the third frame opens the data part.
        const bool r = !req.write;
        return plain(step == 0 ? r : (step == 1 ? !r : true));
    }
    case Phase::Wait:
        // CDM 1 while the slave is busy; in the frame of its start bit: 0, or D7 for a write.
        return {true, req.write ? byteCdm(0) : false};
    case Phase::Bits:
        // Bit 7 already went out in the start-bit frame, so sending runs one bit ahead of the echo
        // check in frame, which compares with byteCdm(step). At step 11 this asks for bit 12,
        // which is 0.
        return plain(req.write ? byteCdm(step + 1) : false);
    case Phase::Stop:
        return plain(true);
    case Phase::LastStop:
    case Phase::Finished:
        break;
    }
    return plain(false);
}

void Kq3RegisterEngine::frame(bool cds) {
    if (!running()) {
        return;
    }
    ++frames;
    switch (phase) {
    case Phase::Idle:
        if (++step == idleFrames) {
            phase = Phase::Start;
        }
        return;
    case Phase::Start:
        phase = Phase::Header;
        step = 0;
        return;
    case Phase::Header:
        if (step == req.slaveId && !cds) {
            finish(Outcome::NoReaction);  // the addressed slave did not acknowledge
            return;
        }
        if (++step == 15) {
            phase = Phase::ReadWriteBits;
            step = 0;
        }
        return;
    case Phase::ReadWriteBits: {
        const bool r = !req.write;
        // A read sends 1, 0, 1 and must see CDS 1 at step 1 and 0 at step 2; a write expects the
        // opposite. Step 0 has no echo to check yet.
        if ((step == 1 && cds != r) || (step == 2 && cds != !r)) {
            finish(Outcome::RegisterError);
            return;
        }
        if (++step == 3) {
            phase = Phase::Wait;
            waited = 0;
        }
        return;
    }
    case Phase::Wait:
        // Tested before the CDS, so a start bit counts in frames 1 to 20 of the wait but not in
        // the 21st.
        if (++waited > startBitWait) {
            finish(Outcome::NoReaction);
            return;
        }
        if (cds) {
            phase = Phase::Bits;
            step = 0;
            current = 0;
            currentCrc = 0;
        }
        return;
    case Phase::Bits:
        if (req.write) {
            // The CDS echoes the bit sent one frame earlier: data 7..0, CRC 3..0.
            if (cds != byteCdm(step)) {
                finish(Outcome::RegisterError);
                return;
            }
            if (++step == 12) {
                ++done;
                // The last written byte ends the command here, without a stop frame.
                if (done == req.count) {
                    finish(Outcome::Done);
                } else {
                    phase = Phase::Stop;
                }
            }
            return;
        }
        if (step < 8) {
            current = static_cast<uint8_t>(current | (cds ? (0x80u >> step) : 0u));
        } else {
            currentCrc = static_cast<uint8_t>(currentCrc | (cds ? (0x08u >> (step - 8)) : 0u));
        }
        if (++step == 12) {
            if (currentCrc != controlCrc(current, 8)) {
                finish(Outcome::RegisterError);
                return;
            }
            // Stored only after its CRC matched, so bytesDone never counts a corrupt byte.
            bytes[done++] = current;
            phase = done == req.count ? Phase::LastStop : Phase::Stop;
            step = 0;
        }
        return;
    case Phase::Stop:
        if (cds) {
            finish(Outcome::Done);  // the slave ends the access early
        } else {
            phase = Phase::Wait;
            waited = 0;
        }
        return;
    case Phase::LastStop:
        if (cds || ++step == 2) {
            finish(Outcome::Done);
        }
        return;
    case Phase::Finished:
        break;
    }
}

}  // namespace sim::kq3
