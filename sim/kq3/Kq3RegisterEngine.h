#pragma once
// The KQ3's own register engine: one BiSS-C register read or write, frame by frame.
//
// Per frame the chip asks for the CDM pair of the coming frame, runs it and hands back
// the CDS it brought. Sequence: 14 idle frames, start bit, CTS, slave id, address, control CRC,
// R and W bits, then per byte the slave's start-bit wait, 8 data and 4 CRC bits and the
// stop decision. The slave echoes every CDM one frame later.

#include <array>
#include <cstdint>

namespace sim::kq3 {

// 4-bit control CRC: x^4 + x + 1, start 0, result inverted; over the low `bits` bits, msb first.
uint8_t controlCrc(uint32_t value, unsigned int bits);

class Kq3RegisterEngine {
public:
    struct Request {
        bool write = false;
        uint8_t slaveId = 0;   // 0..7
        uint8_t address = 0;   // 0..127
        uint8_t count = 1;     // 1..32
        std::array<uint8_t, 32> data{};
    };

    enum class Outcome {
        Running,
        Done,          // all bytes, or the slave ended the access early
        RegisterError, // echo, acknowledge or CRC wrong
        NoReaction,    // addressed slave silent, or no start bit in time
    };

    static constexpr unsigned int idleFrames = 14;
    static constexpr unsigned int startBitWait = 20;

    void start(const Request& request);
    bool running() const { return outcome == Outcome::Running && active; }
    Outcome result() const { return outcome; }
    uint8_t bytesDone() const { return done; }
    const std::array<uint8_t, 32>& data() const { return bytes; }
    uint32_t framesUsed() const { return frames; }

    struct CdmPair {
        bool ifCds0;
        bool ifCds1;
    };
    // The CDM of the coming frame, by the CDS that frame will bring.
    CdmPair nextCdm() const;
    // The frame ran and brought this CDS.
    void frame(bool cds);
    // A frame in which no slave answered.
    void silentFrame();

private:
    enum class Phase { Idle, Start, Header, ReadWriteBits, Wait, Bits, Stop, LastStop, Finished };

    bool headerCdm(unsigned int position) const;
    bool byteCdm(unsigned int bit) const;  // write: data bits 7..0 then CRC bits 3..0
    void finish(Outcome o);

    Request req;
    bool active = false;
    Outcome outcome = Outcome::Done;
    Phase phase = Phase::Finished;
    unsigned int step = 0;       // frame within the phase
    unsigned int waited = 0;     // start-bit wait frames of the current byte
    uint8_t current = 0;         // byte being read
    uint8_t currentCrc = 0;
    uint8_t done = 0;
    uint8_t headerCrc = 0;
    uint32_t frames = 0;
    std::array<uint8_t, 32> bytes{};
};

}  // namespace sim::kq3
