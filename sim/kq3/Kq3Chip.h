#pragma once
// Model of the KQ3 BiSS master chip behind its SPI port.
//
// Host ports: SPI frames (select, beginByte, endByte, deselect) and, for the parallel-port
// bus adapters, a direct register port (busRead, busWrite).
//
// Control API (tests and benchmarks only):
//   Setup
//     attachLine(line)             BiSS line with the slaves (nullptr: nothing answers)
//     setNoAnswer(on)              fault: no slave answers, whatever the line says
//     setIdentification(v, r)      VERSION (0xEB) and REVISION (0xEA); default 0x02, 0x01. The
//                                  version chooses the layout (Kq3Layout): 131/1, 72, 82 and 132
//                                  add channels, whole mode bytes 0xEC..0xEE and flag pairs
//     holdSlaveLineLow()           SL reads 0 until the next MA pulse through 0xF5
//     setLineDelay(s)              cable and transceiver delay; default 0.2 us
//     setSlaveTimeout(s)           BiSS timeout of the slaves; default 20 us
//     setForgetRegisterE2(on)      fault: host writes to 0xE2 are lost, it keeps its value
//   Inspection (no side effects on the chip)
//     peek(a), bank()              register values as a host read would give them now
//     counters(), misuseCount()    see Kq3Counters; resetCounters()
//     frameLog(), clearFrameLog()  every frame run (first 65536): kind, CDM, CDS, times
//     reducedFrameCdms()           CDMs of the reduced frames clocked by hand through 0xF5
//     now(), busy(), frameDuration()
//   Fault injection
//     poke(a, v)                   set any field bits of a register, read-only ones included
//
// Chip behaviour the model gives (the host sees only registers and SPI replies):
//   - Register 0xF4 is the instruction register. GETSENS0 alone starts a frame with CDM 0,
//     GETSENS1 alone one with CDM 1, both together one whose CDM is the inverse of its own
//     CDS. INIT runs a line initialisation frame that leaves the line delay in quarter
//     master-clock periods in SCDATA1 byte 0. AGS runs frames at the FREQAGS rate until
//     written 0. REGCMD runs the register engine (WNR, REGADR, REGNUM, SLAVEID, RDATA) over
//     back-to-back frames; with AGS in the same write automatic frames follow it. Start bits
//     read 1 until their work is done; BREAK ends everything at once and reads 0.
//     SWRAMBANK reads back as written: while it is 1, SCDATA shows the last completed frame
//     during a running one; while it is 0, SCDATA reads during a frame return 0 (the data
//     are being shifted in) and count as misuse.
//   - EOT (0xF0 bit 0) is 0 while a frame runs, including the slaves' timeout after the last
//     clock; nSENSERR 0 and SVALIDn 0 report a failed chip CRC check of a channel; REG (0xF3
//     bit 6) is the CDS of the last frame; CDMTIMEOUT (0xF3 bit 7) is 1 once the last 14
//     answered frames all sent CDM 0 (the slaves are ready for a new control communication); REGBYTES the bytes the register engine moved
//     (mod 32), REGEND 1 when it finished, nREGERR 0 for a wrong echo, acknowledge or data
//     CRC, nWDERR 0 when the addressed slave did not react; nERR is their conjunction.
//   - A frame that no slave answers never ends (the chip waits for the start bit) until
//     BREAK; the register engine gives up at once with nWDERR 0.
//   - Channel n (0xC0 + 4n): SDLEN + 1 bits are read, then, with SENSCRCPOLY not 0, the CRC
//     of polynomial (SENSCRCPOLY << 1) | 1, start 0, inverted when INVCRCS. SCDATA holds the
//     data right-aligned (register 8n = low byte) and, at the top of the block (msb of
//     register 8n + 7, over any data bits there), the received CRC with the INVCRCS inversion
//     undone: a host that inverts it again gets the CRC as the slave sent it.
//   - Status frame byte (0x05, and byte 0 of every frame): register 0xF0, except bit 0: a
//     data cycle completed since the last status frame (cleared by reporting it), not EOT.
//   - 0xF5: with MAFS 1 the MA line follows MAVS. Pulses given by hand form a reduced frame;
//     its CDM is 1 when MA then stays low for the slave timeout, 0 when it stays high.
//   - SL1 (0xF8 bit 0) is 1 when no frame runs and the slaves hold SL high.
//   - One chip for both host libraries, which read some bits differently: 0xF1 / 0xF2 carry
//     SVALID at the odd bit of every channel (the newer driver's reading); the later layouts
//     set the even bit of a valid channel as well, which is where the older library looks.
//     The older library takes the CDS from 0xF8 bit 1 on version 82, the newer one from 0xF3
//     bit 6; the model sets both. The older library's serial wiring
//     reads 0xF0 through the 0x05 frame and so sees bit 0 as new data, not EOT.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "sim/kq3/Kq3RegisterBank.h"
#include "sim/kq3/Kq3RegisterEngine.h"
#include "sim/kq3/Kq3SpiFrameDecoder.h"
#include "sim/kq3/SlaveLine.h"

namespace sim::kq3 {

using Nanoseconds = int64_t;

struct Kq3Counters {
    // misuse by the host
    uint32_t framesStartedWhileBusy = 0;  // a start bit while a frame or register command ran (not one
                                          // held behind the last frame of stopped automatic frames)
    uint32_t conflictingStarts = 0;       // several start bits in one instruction
    uint32_t scdataReadsWhileBusy = 0;    // SCDATA read during a frame without SWRAMBANK
    uint32_t configWritesWhileBusy = 0;   // channel, clock, mode or engine setting changed mid-frame
    uint32_t readOnlyWrites = 0;          // a write tried to change read-only bits
    uint32_t reservedBitWrites = 0;       // a 1 written to a bit no field covers
    uint32_t unknownOpcodes = 0;
    uint32_t truncatedFrames = 0;         // SPI frame shorter than its opcode needs
    uint32_t overlongFrames = 0;          // status or instruction frame with extra bytes
    uint32_t emptyFrames = 0;             // chip select pulse without a byte
    uint32_t badSpiClocking = 0;          // bytes not clocked in SPI mode 0, or cut by chip select
    uint32_t maForcedWhileBusy = 0;       // MAFS set while the chip clocks a frame, or a frame started under it
    uint32_t invalidClockFrames = 0;      // frame run with the FREQS value 16
    // activity
    uint32_t frames = 0;          // frames completed, every kind
    uint32_t singleFrames = 0;
    uint32_t agsFrames = 0;
    uint32_t initFrames = 0;
    uint32_t engineFrames = 0;
    uint32_t engineCommands = 0;
    uint32_t reducedFrames = 0;
    uint32_t breaks = 0;
    uint32_t abortedFrames = 0;
    uint32_t agsOverruns = 0;     // an automatic cycle completed before the last one was reported
};

enum class FrameKind : uint8_t { None, Single, Init, Ags, Engine };

struct FrameRecord {
    FrameKind kind;
    Nanoseconds start;
    Nanoseconds end;
    bool answered;
    bool cds;
    bool cdm;
};

class Kq3Chip : private Kq3SpiPort {
public:
    Kq3Chip();

    void attachLine(std::shared_ptr<SlaveLine> line);
    void setNoAnswer(bool on) { noAnswer = on; }
    void setIdentification(uint8_t version, uint8_t revision);
    void setLineDelay(double seconds) { lineDelay = seconds; }
    void setSlaveTimeout(double seconds) { slaveTimeout = seconds; }
    // SL reads low (0xF8 bit 0) until the host pulls MA low through 0xF5.
    void holdSlaveLineLow() { slaveLineHeldLow = true; }
    void setForgetRegisterE2(bool on) { forgetE2 = on; }

    // SPI port, each at the chip's time (never earlier than the call before).
    void select(Nanoseconds t);
    uint8_t beginByte(Nanoseconds t);
    void endByte(uint8_t mosi, Nanoseconds t);
    void deselect(Nanoseconds t);
    void badClocking() { ++count.badSpiClocking; }
    // Direct register port of the 8-bit bus adapters: one register per access, with the
    // side effects of the same access in an SPI frame.
    uint8_t busRead(uint8_t address, Nanoseconds t);
    void busWrite(uint8_t address, uint8_t value, Nanoseconds t);
    // Lets the chip's own work run up to t.
    void advanceTo(Nanoseconds t);

    uint8_t peek(uint8_t address) const;
    std::array<uint8_t, 256> bank() const;
    void poke(uint8_t address, uint8_t value) { registers.set(address, value); }

    Kq3Counters counters() const;
    uint32_t misuseCount() const;
    void resetCounters();
    const std::vector<FrameRecord>& frameLog() const { return log; }
    void clearFrameLog() { log.clear(); }
    const std::vector<bool>& reducedFrameCdms() const { return reducedCdms; }

    Nanoseconds now() const { return time; }
    bool busy() const { return frame.kind != FrameKind::None || engine.running(); }
    double masterClock() const;
    Nanoseconds frameDuration() const;

private:
    static constexpr Nanoseconds never = INT64_MAX;

    struct RunningFrame {
        FrameKind kind = FrameKind::None;
        Nanoseconds start = 0;
        Nanoseconds end = never;
        uint8_t request = 0;  // GETSENS bits of a single frame
    };

    struct ManualMa {
        bool level = true;    // MA as driven now
        bool inFrame = false;
        bool held = false;    // CDM 1 given, MA still low
        Nanoseconds since = 0;
    };

    // Kq3SpiPort
    uint8_t readRegister(uint8_t address) override;
    void writeRegister(uint8_t address, uint8_t value) override;
    uint8_t statusByte(bool consume) override;
    void instruction(uint8_t value) override;

    bool lineAnswers() const;
    uint32_t frameBits() const;
    bool ssi() const { return registers.bit(reg::MODE, reg::SELSSI1); }
    Nanoseconds nextEvent() const;
    void startFrame(FrameKind kind, uint8_t request = 0);
    void completeFrame();
    void abortFrame();
    void publish(const LineFrame& line);
    void startEngine(bool agsAfter);
    void finishEngine();
    void maChanged();
    void manualEvent();
    void reduced(bool cdm);
    uint8_t status0() const;
    uint8_t instruction4() const;

    Kq3RegisterBank registers;
    Kq3SpiFrameDecoder decoder;
    Kq3RegisterEngine engine;
    std::shared_ptr<SlaveLine> line;
    bool noAnswer = false;
    bool slaveLineHeldLow = false;
    double lineDelay = 0.2e-6;
    double slaveTimeout = 20e-6;
    bool forgetE2 = false;

    Nanoseconds time = 0;
    RunningFrame frame;
    bool agsRunning = false;
    bool agsAfterEngine = false;
    Nanoseconds agsNext = never;
    // A start written while the last automatic frame of a stopped sequence still runs.
    uint8_t heldStart = 0;
    bool bankSwitch = false;
    bool newData = false;
    unsigned cdm0Run = 0;  // answered frames in a row that sent CDM 0
    ManualMa ma;

    Kq3Counters count;
    std::vector<FrameRecord> log;
    std::vector<bool> reducedCdms;
};

}  // namespace sim::kq3
