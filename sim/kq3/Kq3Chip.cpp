/*
 * Simulates the chip as an event-driven state machine in integer nanoseconds. The entry points
 * that take a time first call advanceTo(), which works off the frame ends, AGS starts and manual
 * MA timeouts due by then, and only afterwards touch registers. instruction() turns a command byte
 * into a frame through startFrame(). completeFrame() fetches the line's answer, passes it to the
 * register engine and publish() as the frame kind requires, and may start the next frame. The
 * running frame lives in `frame`; the AGS, engine and held-start state decides what follows it.
 */
#include "sim/kq3/Kq3Chip.h"

#include <algorithm>
#include <cmath>

namespace sim::kq3 {

namespace {

constexpr size_t frameLogLimit = 1u << 16;

Nanoseconds toNanoseconds(double seconds) { return static_cast<Nanoseconds>(std::llround(seconds * 1e9)); }

struct ClockSegment {
    uint8_t first;
    uint8_t last;
    double numerator;
    int offset;  // f = numerator / (raw + offset)
};

// FREQS: 10 MHz / (r + 1), 500 kHz at 17, 1 MHz / (r - 15).
constexpr ClockSegment clockTable[] = {
    {0, 15, 10e6, 1},
    {17, 17, 500e3, 0},
    {18, 31, 1e6, -15},
};

// FREQAGS: 1 MHz / (r + 1), then 32 kHz / (r - 127).
constexpr ClockSegment frameRateTable[] = {
    {0, 127, 1e6, 1},
    {128, 255, 32e3, -127},
};

// Finds the segment that holds raw and evaluates it: raw 18 in clockTable gives 1 MHz / (18 - 15)
// = 333 kHz. Offset 0 marks a fixed value instead of a divisor. A raw value in no segment, such as
// clock 16, returns 0 with valid false, so a caller needs valid, or a table without gaps, before
// dividing by the result.
template <size_t N>
double segmentValue(const ClockSegment (&table)[N], uint8_t raw, bool& valid) {
    for (const ClockSegment& s : table) {
        if (raw >= s.first && raw <= s.last) {
            valid = true;
            return s.offset == 0 ? s.numerator : s.numerator / (raw + s.offset);
        }
    }
    valid = false;
    return 0.0;
}

// Takes n bits, the first one ending up on top, and moves `at` past them so that successive calls
// walk the frame. Bits beyond the end read as 0, while `at` still advances.
uint64_t takeBits(const std::vector<bool>& bits, size_t& at, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const bool b = at < bits.size() && bits[at];
        ++at;
        v = (v << 1) | (b ? 1u : 0u);
    }
    return v;
}

// The chip's CRC check: msb-first division, start 0.
uint32_t channelCrc(uint64_t data, uint32_t bits, uint32_t polynomial, uint32_t width) {
    const uint32_t mask = (1u << width) - 1u;
    uint32_t crc = 0;
    for (uint32_t i = bits; i-- > 0;) {
        const bool feedback = (((crc >> (width - 1)) & 1u) != 0) != (((data >> i) & 1u) != 0);
        crc = (crc << 1) & mask;
        if (feedback) {
            crc ^= polynomial & mask;
        }
    }
    return crc;
}

// Degree of the polynomial, that is the index of its highest set bit. The channel configuration
// omits the constant term, so 0x21 becomes (0x21 << 1) | 1 = 0x43, a 6-bit CRC.
uint32_t crcWidth(uint32_t polynomial) {
    uint32_t w = 0;
    while ((polynomial >> (w + 1)) != 0) {
        ++w;
    }
    return w;
}



// Settings the frame engine reads while a frame runs.
bool isFrameSetting(uint8_t address) {
    return (address >= 0xC0 && address <= 0xCB) || address == reg::FREQ || address == reg::FREQAGS ||
           address == reg::MODE;
}

// Settings the register engine reads while its command runs.
bool isEngineSetting(uint8_t address) {
    return (address >= reg::RDATA_FIRST && address < reg::RDATA_FIRST + reg::RDATA_COUNT) ||
           (address >= reg::REGADR_WNR && address <= reg::SLAVEID_REGVERS);
}

}  // namespace

Kq3Chip::Kq3Chip() : decoder(*this) {
    registers.set(reg::STATUS, reg::nWDERR | reg::nSENSERR | reg::nREGERR);
    setIdentification(0x02, 0x01);
    log.reserve(256);
}

void Kq3Chip::attachLine(std::shared_ptr<SlaveLine> l) { line = std::move(l); }

void Kq3Chip::setIdentification(uint8_t version, uint8_t revision) {
    registers.setLayout(layoutOf(version, revision));
    registers.set(reg::VERSION, version);
    registers.set(reg::REVISION, revision);
}

bool Kq3Chip::lineAnswers() const { return !noAnswer && line != nullptr && line->answers(); }

double Kq3Chip::masterClock() const {
    bool valid = false;
    const double f = segmentValue(clockTable, registers.get(reg::FREQ) & 0x1F, valid);
    // Value 16 is in no segment; falling back to 1 MHz keeps frameDuration() from dividing by
    // zero.
    return valid ? f : 1e6;
}

// Sums data and CRC bits of the enabled channels only. With 0x59 and 0x21 in a channel's two
// configuration bytes that is 25 + 1 data bits plus 6 CRC bits, 32 in all.
uint32_t Kq3Chip::frameBits() const {
    uint32_t bits = 0;
    for (uint8_t n = 0; n < registers.layout().channels; ++n) {
        const uint8_t c0 = registers.get(static_cast<uint8_t>(reg::CHANNEL_CONFIG + 4 * n));
        const uint8_t c1 = registers.get(static_cast<uint8_t>(reg::CHANNEL_CONFIG + 4 * n + 1));
        if ((c0 & 0x40) == 0) {
            continue;
        }
        bits += (c0 & 0x3Fu) + 1u;
        if ((c1 & 0x7F) != 0) {
            bits += crcWidth(((c1 & 0x7Fu) << 1) | 1u);
        }
    }
    return bits;
}

Nanoseconds Kq3Chip::frameDuration() const {
    // First clock, acknowledge, start and CDS bits (SSI: first clock only), the data, the
    // line delay, and the slaves' timeout, in which the CDM is sent.
    const uint32_t clocks = frameBits() + (ssi() ? 1u : 4u);
    return toNanoseconds(clocks / masterClock() + lineDelay + slaveTimeout);
}

// EOT and nERR are worked out on each call, not taken from the stored byte. EOT means that no
// frame is running; nERR is active low and is set only when all three error flags are set.
uint8_t Kq3Chip::status0() const {
    uint8_t v = registers.get(reg::STATUS) & static_cast<uint8_t>(~(reg::EOT | reg::nERR));
    if (frame.kind == FrameKind::None) {
        v |= reg::EOT;
    }
    const uint8_t errors = reg::nWDERR | reg::nSENSERR | reg::nREGERR;
    if ((v & errors) == errors) {
        v |= reg::nERR;
    }
    return v;
}

// Reads back what is still pending, not the last byte written: a single or Init start stays
// visible until its frame ends, REGCMD until the engine stops, and AGS also while it only waits
// for the engine.
uint8_t Kq3Chip::instruction4() const {
    uint8_t v = bankSwitch ? reg::SWRAMBANK : 0;
    switch (frame.kind) {
    case FrameKind::Single:
        v |= frame.request;
        break;
    case FrameKind::Init:
        v |= reg::INIT;
        break;
    default:
        break;
    }
    v |= heldStart;
    if (engine.running()) {
        v |= reg::REGCMD;
    }
    if (agsRunning || (engine.running() && agsAfterEngine)) {
        v |= reg::AGS;
    }
    return v;
}

uint8_t Kq3Chip::peek(uint8_t address) const {
    switch (address) {
    case reg::STATUS:
        return status0();
    case reg::INSTRUCTION:
        return instruction4();
    case reg::LINE_LEVELS: {
        const bool sl = frame.kind == FrameKind::None && !ma.inFrame && line != nullptr && !noAnswer &&
                        !slaveLineHeldLow && line->idleLevel();
        return static_cast<uint8_t>((registers.get(address) & ~reg::SL1) | (sl ? reg::SL1 : 0));
    }
    default:
        return registers.get(address);
    }
}

std::array<uint8_t, 256> Kq3Chip::bank() const {
    std::array<uint8_t, 256> all{};
    for (size_t a = 0; a < all.size(); ++a) {
        all[a] = peek(static_cast<uint8_t>(a));
    }
    return all;
}

Kq3Counters Kq3Chip::counters() const {
    Kq3Counters c = count;
    const SpiFrameFaults& f = decoder.faults();
    c.unknownOpcodes = f.unknownOpcodes;
    c.truncatedFrames = f.truncatedFrames;
    c.overlongFrames = f.overlongFrames;
    c.emptyFrames = f.emptyFrames;
    return c;
}

uint32_t Kq3Chip::misuseCount() const {
    const Kq3Counters c = counters();
    return c.framesStartedWhileBusy + c.conflictingStarts + c.scdataReadsWhileBusy + c.configWritesWhileBusy +
           c.readOnlyWrites + c.reservedBitWrites + c.unknownOpcodes + c.truncatedFrames + c.overlongFrames +
           c.emptyFrames + c.badSpiClocking + c.maForcedWhileBusy + c.invalidClockFrames;
}

void Kq3Chip::resetCounters() {
    count = {};
    decoder.resetFaults();
}

// --- time -------------------------------------------------------------------

Nanoseconds Kq3Chip::nextEvent() const {
    Nanoseconds next = never;
    // A running frame hides agsNext, so an AGS frame that falls due meanwhile waits for the end
    // and then starts at once. A hanging frame has end == never and holds AGS back for as long as
    // it lasts.
    if (frame.kind != FrameKind::None) {
        next = frame.end;
    } else if (agsRunning) {
        next = agsNext;
    }
    if (ma.inFrame && !ma.held) {
        next = std::min(next, ma.since + toNanoseconds(slaveTimeout));
    }
    return next;
}

// Handles due events one by one and asks nextEvent() again after each, as a completed frame may
// start another that also ends by t. A manual MA timeout goes before a frame end at the same
// instant. The max() keeps time from running backwards when agsNext already lies in the past.
void Kq3Chip::advanceTo(Nanoseconds t) {
    for (Nanoseconds next = nextEvent(); next <= t; next = nextEvent()) {
        time = std::max(time, next);
        if (ma.inFrame && !ma.held && ma.since + toNanoseconds(slaveTimeout) == next) {
            manualEvent();
        } else if (frame.kind != FrameKind::None) {
            completeFrame();
        } else {
            startFrame(FrameKind::Ags);
        }
    }
    time = std::max(time, t);
}

// --- frames -----------------------------------------------------------------

void Kq3Chip::startFrame(FrameKind kind, uint8_t request) {
    if ((registers.get(reg::FREQ) & 0x1F) == 16) {
        ++count.invalidClockFrames;
    }
    // A forced MA line never carries the chip's clocks.
    if ((registers.get(reg::MA_CONTROL) & reg::MAFS) != 0) {
        ++count.maForcedWhileBusy;
    }
    frame.kind = kind;
    frame.start = time;
    frame.request = request;
    // Without a start bit the chip keeps waiting; only the register engine gives up.
    const bool hangs = kind != FrameKind::Engine && !lineAnswers();
    frame.end = hangs ? never : time + frameDuration();
    if (kind == FrameKind::Init) {
        // The line delay is measured at the acknowledge, long before the frame ends.
        const double quarters = std::round(lineDelay * 4.0 * masterClock());
        // Clears the first channel's registers and puts the delay in quarter clocks into the first
        // one, capped at 255: 1 us at 10 MHz gives 40. completeFrame() does not publish an Init
        // frame, which could overwrite this result.
        for (uint8_t a = 0; a < 8; ++a) {
            registers.set(a, 0);
        }
        registers.set(0x00, static_cast<uint8_t>(std::min(255.0, quarters)));
    }
    if (kind == FrameKind::Ags) {
        bool valid = false;
        const double rate = segmentValue(frameRateTable, registers.get(reg::FREQAGS), valid);
        // Counted from the start of this frame, so the rate holds from start to start: FREQAGS 124
        // gives 1 MHz / 125 = 8 kHz, one start every 125 us.
        agsNext = time + toNanoseconds(1.0 / rate);
    }
}

void Kq3Chip::completeFrame() {
    // `frame` is cleared before the steps below because they may start a new frame in it; the copy
    // keeps the finished one.
    const RunningFrame f = frame;
    frame = {};
    time = std::max(time, f.end);
    bool ifCds0 = false;
    bool ifCds1 = false;
    if (f.kind == FrameKind::Single) {
        // GETSENS0 alone: CDM 0; GETSENS1 alone: CDM 1; both: the inverse of the CDS.
        ifCds0 = (f.request & reg::GETSENS1) != 0;
        ifCds1 = f.request == reg::GETSENS1;
    } else if (f.kind == FrameKind::Engine) {
        // The engine chooses its CDM before the line runs and gets the resulting CDS only
        // afterwards, so these two calls must stay on either side of line->frame().
        const Kq3RegisterEngine::CdmPair pair = engine.nextCdm();
        ifCds0 = pair.ifCds0;
        ifCds1 = pair.ifCds1;
    }
    LineFrame result;
    if (lineAnswers()) {
        result = line->frame(static_cast<double>(f.start) * 1e-9, ifCds0, ifCds1);
    }
    if (f.kind == FrameKind::Engine) {
        if (result.answered) {
            engine.frame(result.cds);
        } else {
            engine.silentFrame();
        }
    }
    if (log.size() < frameLogLimit) {
        log.push_back({f.kind, f.start, f.end, result.answered, result.cds, result.cdm});
    }
    ++count.frames;
    switch (f.kind) {
    case FrameKind::Single:
        ++count.singleFrames;
        break;
    case FrameKind::Init:
        ++count.initFrames;
        break;
    case FrameKind::Ags:
        ++count.agsFrames;
        // Tested before newData is set below: a flag still set means that the previous result was
        // not yet consumed through statusByte().
        if (newData) {
            ++count.agsOverruns;
        }
        break;
    case FrameKind::Engine:
        ++count.engineFrames;
        break;
    case FrameKind::None:
        break;
    }
    if (f.kind != FrameKind::Init) {
        publish(result);
    }
    if (result.answered) {
        cdm0Run = result.cdm ? 0 : cdm0Run + 1;
        registers.setBits(reg::REGSTATUS, reg::CDMTIMEOUT, cdm0Run >= Kq3RegisterEngine::idleFrames);
    }
    newData = true;
    if (f.kind == FrameKind::Engine) {
        if (engine.running()) {
            startFrame(FrameKind::Engine);
        } else {
            finishEngine();
        }
    }
    if (heldStart != 0 && frame.kind == FrameKind::None) {
        const uint8_t start = heldStart;
        heldStart = 0;
        instruction(start);
    }
}

void Kq3Chip::publish(const LineFrame& result) {
    registers.setBits(reg::REGSTATUS, reg::REG, result.answered && result.cds);
    bool allValid = result.answered;
    uint32_t svalid = 0;
    size_t at = 0;
    for (uint8_t n = 0; n < registers.layout().channels; ++n) {
        const uint8_t c0 = registers.get(static_cast<uint8_t>(reg::CHANNEL_CONFIG + 4 * n));
        const uint8_t c1 = registers.get(static_cast<uint8_t>(reg::CHANNEL_CONFIG + 4 * n + 1));
        // A skipped channel keeps its old data registers and takes no bits from the frame, but its
        // SVALID flags become 0.
        if ((c0 & 0x40) == 0 || !result.answered) {
            continue;
        }
        const uint32_t length = (c0 & 0x3Fu) + 1u;
        uint64_t block = takeBits(result.bits, at, length);
        bool valid = true;
        if ((c1 & 0x7F) != 0) {
            const uint32_t polynomial = ((c1 & 0x7Fu) << 1) | 1u;
            const uint32_t width = crcWidth(polynomial);
            const uint64_t received = takeBits(result.bits, at, width);
            const uint32_t inversion = (c1 & 0x80) != 0 ? (1u << width) - 1u : 0u;
            valid = received == (channelCrc(block, length, polynomial, width) ^ inversion);
            // Kept as the chip compares it: the received bits with the inversion undone.
            const uint64_t top = ((uint64_t{1} << width) - 1u) << (64 - width);
            // The CRC goes into the top bits of the 64-bit block, after the check has used the
            // data alone. With width 6 it fills bits 63 to 58.
            block = (block & ~top) | ((received ^ inversion) << (64 - width));
        }
        for (uint8_t b = 0; b < 8; ++b) {
            registers.set(static_cast<uint8_t>(8 * n + b), static_cast<uint8_t>(block >> (8 * b)));
        }
        if (valid) {
            // Each channel has two flag bits: channel 2 gives 0x03 << 4 = 0x30 with flag pairs and
            // 0x02 << 4 = 0x20 without.
            svalid |= (registers.layout().flagPairs ? 0x03u : 0x02u) << (2 * n);
        }
        allValid = allValid && valid;
    }
    registers.set(reg::SVALID, static_cast<uint8_t>(svalid));
    registers.set(reg::SVALID_HIGH, static_cast<uint8_t>(svalid >> 8));
    if (registers.layout().cdsInLineLevels) {
        registers.setBits(reg::LINE_LEVELS, reg::REG1, result.answered && result.cds);
    }
    // A missing answer or one failed channel clears this active-low flag; an answered frame with
    // no enabled channel sets it.
    registers.setBits(reg::STATUS, reg::nSENSERR, allValid);
}

void Kq3Chip::abortFrame() {
    if (frame.kind == FrameKind::None) {
        return;
    }
    // The frame is dropped without publishing, so data registers, flags and newData stay as they
    // were. One that hangs (end == never) is not passed to the line at all.
    ++count.abortedFrames;
    if (frame.end != never && lineAnswers()) {
        // The slaves saw part of a frame; MA stays high in their timeout, so CDM 0.
        line->frame(static_cast<double>(time) * 1e-9, false, false);
    }
    frame = {};
}

// --- register engine --------------------------------------------------------

void Kq3Chip::startEngine(bool agsAfter) {
    Kq3RegisterEngine::Request r;
    r.write = registers.bit(reg::REGADR_WNR, 0x80);
    r.address = registers.get(reg::REGADR_WNR) & 0x7F;
    // REGNUM holds the count minus 1, so 3 asks for 4 bytes. The slave ID sits in bits 3 to 5, so
    // 0x28 selects 5.
    r.count = static_cast<uint8_t>((registers.get(reg::REGNUM) & 0x1F) + 1);
    r.slaveId = static_cast<uint8_t>((registers.get(reg::SLAVEID_REGVERS) >> 3) & 0x07);
    for (uint8_t i = 0; i < reg::RDATA_COUNT; ++i) {
        r.data[i] = registers.get(static_cast<uint8_t>(reg::RDATA_FIRST + i));
    }
    registers.setBits(reg::STATUS, reg::REGEND, false);
    registers.setBits(reg::STATUS, reg::nREGERR | reg::nWDERR, true);
    registers.set(reg::REGSTATUS, registers.get(reg::REGSTATUS) & static_cast<uint8_t>(~reg::REGBYTES));
    agsAfterEngine = agsAfter;
    ++count.engineCommands;
    engine.start(r);
    startFrame(FrameKind::Engine);
}

void Kq3Chip::finishEngine() {
    const auto outcome = engine.result();
    const bool write = registers.bit(reg::REGADR_WNR, 0x80);
    if (!write) {
        for (uint8_t i = 0; i < engine.bytesDone(); ++i) {
            registers.set(static_cast<uint8_t>(reg::RDATA_FIRST + i), engine.data()[i]);
        }
    }
    const uint8_t moved = static_cast<uint8_t>(engine.bytesDone() & reg::REGBYTES);
    registers.set(reg::REGSTATUS,
                  static_cast<uint8_t>((registers.get(reg::REGSTATUS) & ~reg::REGBYTES) | moved));
    registers.setBits(reg::STATUS, reg::nREGERR, outcome != Kq3RegisterEngine::Outcome::RegisterError);
    registers.setBits(reg::STATUS, reg::nWDERR, outcome != Kq3RegisterEngine::Outcome::NoReaction);
    registers.setBits(reg::STATUS, reg::REGEND, true);
    if (agsAfterEngine) {
        agsAfterEngine = false;
        agsRunning = true;
        // Due at once, but left for advanceTo() to start, so that a BREAK can still cancel it by
        // clearing agsRunning.
        agsNext = time;
    }
}

// --- MA line by hand --------------------------------------------------------

void Kq3Chip::maChanged() {
    const uint8_t v = registers.get(reg::MA_CONTROL);
    const bool forced = (v & reg::MAFS) != 0;
    if (forced && frame.kind != FrameKind::None) {
        ++count.maForcedWhileBusy;
    }
    // An unforced MA rests high. The early return on an unchanged level leaves ma.since alone, so
    // writing the same value again does not restart the timeout.
    const bool level = !forced || (v & reg::MAVS) != 0;
    if (level == ma.level) {
        return;
    }
    ma.level = level;
    if (!level) {
        ma.inFrame = true;
        slaveLineHeldLow = false;  // the slaves see a pulse sequence
    } else if (ma.held) {
        ma.held = false;
        ma.inFrame = false;
    }
    ma.since = time;
}

void Kq3Chip::manualEvent() {
    // MA kept its level for the slave timeout: low gives CDM 1, high CDM 0.
    if (!ma.level) {
        // Takes this low level out of nextEvent(), which would otherwise return the same timeout
        // again and keep advanceTo() looping.
        ma.held = true;
        reduced(true);
    } else {
        ma.inFrame = false;
        reduced(false);
    }
}

void Kq3Chip::reduced(bool cdm) {
    ++count.reducedFrames;
    if (reducedCdms.size() < frameLogLimit) {
        reducedCdms.push_back(cdm);
    }
    if (line != nullptr && !noAnswer) {
        line->reducedFrame(cdm);
    }
}

// --- SPI port ---------------------------------------------------------------

void Kq3Chip::select(Nanoseconds t) {
    // Events due by t must be handled first, or the host would see registers and status from an
    // earlier time. The same holds for the other entry points below.
    advanceTo(t);
    decoder.select();
}

uint8_t Kq3Chip::beginByte(Nanoseconds t) {
    advanceTo(t);
    return decoder.beginByte();
}

void Kq3Chip::endByte(uint8_t mosi, Nanoseconds t) {
    advanceTo(t);
    decoder.endByte(mosi);
}

void Kq3Chip::deselect(Nanoseconds t) {
    advanceTo(t);
    decoder.deselect();
}

uint8_t Kq3Chip::busRead(uint8_t address, Nanoseconds t) {
    advanceTo(t);
    return readRegister(address);
}

void Kq3Chip::busWrite(uint8_t address, uint8_t value, Nanoseconds t) {
    advanceTo(t);
    writeRegister(address, value);
}

uint8_t Kq3Chip::readRegister(uint8_t address) {
    // Sensor registers read as 0 while a frame other than Init runs, and the read counts as
    // misuse, unless bankSwitch is set. With 2 channels this covers addresses 0 to 15.
    const bool shifting = frame.kind != FrameKind::None && frame.kind != FrameKind::Init;
    if (address < 8 * registers.layout().channels && shifting && !bankSwitch) {
        ++count.scdataReadsWhileBusy;
        return 0x00;
    }
    return peek(address);
}

void Kq3Chip::writeRegister(uint8_t address, uint8_t value) {
    if (address == reg::INSTRUCTION) {
        instruction(value);
        return;
    }
    // Rewriting the value already stored is no misuse; a different one is counted, not blocked.
    const bool inUse = (isFrameSetting(address) && frame.kind != FrameKind::None) ||
                       (isEngineSetting(address) && engine.running());
    if (inUse && value != registers.get(address)) {
        ++count.configWritesWhileBusy;
    }
    if (forgetE2 && address == reg::REGADR_WNR) {
        return;
    }
    const Kq3RegisterBank::HostWrite w = registers.hostWrite(address, value);
    count.readOnlyWrites += w.readOnlyTouched ? 1u : 0u;
    count.reservedBitWrites += w.reservedSet ? 1u : 0u;
    if (address == reg::MA_CONTROL) {
        maChanged();
    }
}

// Register 0xF0 with bit 0 telling a completed data cycle instead of EOT.
uint8_t Kq3Chip::statusByte(bool consume) {
    const uint8_t s = static_cast<uint8_t>((status0() & ~reg::EOT) | (newData ? 0x01 : 0x00));
    if (consume) {
        newData = false;
    }
    return s;
}

void Kq3Chip::instruction(uint8_t value) {
    bankSwitch = (value & reg::SWRAMBANK) != 0;
    // A later write replaces a held start.
    const bool stoppedAgsFrame = frame.kind == FrameKind::Ags && !agsRunning;
    heldStart = 0;
    // BREAK wins over the start bits in the same byte. The AGS flags are cleared last because
    // finishEngine() can set agsRunning.
    if ((value & reg::BREAK) != 0) {
        ++count.breaks;
        abortFrame();
        if (engine.running()) {
            engine.silentFrame();
            finishEngine();
        }
        agsRunning = false;
        agsAfterEngine = false;
        return;
    }
    if ((value & reg::AGS) == 0) {
        agsRunning = false;  // the running frame still completes
        agsAfterEngine = false;
    }
    const uint8_t getsens = value & (reg::GETSENS0 | reg::GETSENS1);
    const bool startsAgs = (value & reg::AGS) != 0 && !agsRunning;
    const int starts = ((value & reg::REGCMD) != 0 ? 1 : 0) + ((value & reg::INIT) != 0 ? 1 : 0) +
                       (getsens != 0 ? 1 : 0);
    if (starts == 0 && !startsAgs) {
        return;
    }
    // Applies when an earlier write stopped AGS and its last frame still runs: AGS, then 0, then
    // GETSENS0 holds GETSENS0 until completeFrame() issues it. stoppedAgsFrame was taken before
    // this write could clear agsRunning, so a write that itself stops AGS is not held.
    if (stoppedAgsFrame && !engine.running()) {
        heldStart = static_cast<uint8_t>(value & ~(reg::SWRAMBANK | reg::UCREADSENS));
        return;
    }
    if (busy()) {
        ++count.framesStartedWhileBusy;
        return;
    }
    // Counted, yet one start still runs, chosen in the order REGCMD, INIT, GETSENS. REGCMD with
    // AGS is no conflict, since AGS follows the engine; GETSENS0 with a new AGS is one, and only
    // the single frame starts.
    if (starts > 1 || (startsAgs && starts == 1 && (value & reg::REGCMD) == 0)) {
        ++count.conflictingStarts;
    }
    if ((value & reg::REGCMD) != 0) {
        startEngine((value & reg::AGS) != 0);
    } else if ((value & reg::INIT) != 0) {
        startFrame(FrameKind::Init);
    } else if (getsens != 0) {
        startFrame(FrameKind::Single, getsens);
    } else {
        agsRunning = true;
        startFrame(FrameKind::Ags);
    }
}

}  // namespace sim::kq3
