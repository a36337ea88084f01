/*
 * Holds one connection's parameters and gives each frame parameter its meaning through a table. A
 * set checks slave, type and range against the table row, lets the row's setter change the data
 * channel or a per-slave word, then keeps the raw value and recounts the configured slaves. A get
 * goes through the same row but reads the live state, so the two can differ. Communication
 * parameters are reached through one adaptor, and EDS access is passed on to the connector. The
 * per-slave lists start empty and grow on first write, while reads leave them as they are.
 */
#include "biss/connection/BissHandle.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "biss/Master.h"
#include "biss/connection/ResultWord.h"
#include "biss/eds/EdsDataBase.h"
#include "biss/eds/SimpleEDSconnector.h"
#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4uUsbController.h"
#include "foundation/VxException.h"
#include "usb/FtdiMPSSE.h"

namespace biss_2wq {

namespace {

// What one frame parameter touches of its slave.
struct SlaveFields {
    // References, so a setter writes straight into the connection. They last only for one call,
    // because growing the channel list may move its entries.
    biss::DataChannel& channel;
    uint32_t& totalLength;
    uint32_t& grayUpperBit;
    uint32_t& grayLowerBit;
};
// The channel is a const reference and the rest are copies, which lets a const connection be read
// through the same table.
struct ConstSlaveFields {
    const biss::DataChannel& channel;
    uint32_t totalLength;
    uint32_t grayUpperBit;
    uint32_t grayLowerBit;
};

// w one-bits: the post-XOR that inverts a CRC of width w. The post-XOR field has 16 bits,
// so from width 16 on it is all ones.
constexpr uint16_t onesOfWidth(unsigned int width) {
    // Width 5 gives (1 << 5) - 1 = 0x1F. The early branch also keeps the shift below the size of
    // the word, beyond which it would be undefined.
    return width >= 16 ? uint16_t{0xFFFF} : static_cast<uint16_t>((1u << width) - 1u);
}

// A changed polynomial can change the CRC width, so an inversion that is switched on gets a new
// mask of the new width. Polynomials 0 and 1 leave the mask alone, which keeps the inversion on
// until a usable polynomial arrives.
void setPolynomial(const SlaveFields& slave, uint32_t value) {
    slave.channel.crcPolynomial = value;
    if (value > 1 && slave.channel.crcPostXor != 0 && slave.channel.crcWidth() != 0) {
        slave.channel.crcPostXor = onesOfWidth(slave.channel.crcWidth());
    }
}

// Without a usable polynomial there is no width yet, so all 16 bits stand in as a nonzero marker.
// setPolynomial later cuts it to the real width, and the two parameters can therefore be set in
// either order.
void setInverted(const SlaveFields& slave, uint32_t value) {
    if (value == 0) {
        slave.channel.crcPostXor = 0;
    } else {
        slave.channel.crcPostXor =
            slave.channel.crcPolynomial > 1 ? onesOfWidth(slave.channel.crcWidth()) : uint16_t{0xFFFF};
    }
}

// A null set or get marks a direction that is refused. Callers must test the matching flag before
// calling through the pointer.
struct FrameParamRow {
    BISS_FrameParamEnum type;
    bool writable;
    bool readable;
    uint32_t largest;  // the largest value a set accepts
    void (*set)(const SlaveFields&, uint32_t);
    uint32_t (*get)(const ConstSlaveFields&);
};

constexpr uint32_t anyWord = std::numeric_limits<uint32_t>::max();
// Content indices above 65535 are refused elsewhere; more contents would only cost memory.
constexpr uint32_t largestContentCount = 65536;

// Changes nothing in the slave. SetFrameParam still records the raw word, but the rows using this
// read back a constant, whatever was written.
void storeOnly(const SlaveFields&, uint32_t) {}

// Row i is frame parameter i.
constexpr std::array<FrameParamRow, BISS_FRAME_PARAM_COUNT> frameParamTable{{
    {eBISS_FRAME_TOTAL_LENGTH, true, true, anyWord,
     [](const SlaveFields& s, uint32_t v) { s.totalLength = v; },
     [](const ConstSlaveFields& s) { return s.totalLength; }},
    {eBISS_FRAME_CRC_POLYNOMIAL, true, true, anyWord, setPolynomial,
     [](const ConstSlaveFields& s) { return s.channel.crcPolynomial; }},
    {eBISS_FRAME_CRC_INVERTED, true, true, 1, setInverted,
     [](const ConstSlaveFields& s) { return uint32_t{s.channel.crcPostXor != 0}; }},
    {eBISS_FRAME_CONTENT_COUNT, true, true, largestContentCount,
     [](const SlaveFields& s, uint32_t v) { s.channel.contents.resize(v); },
     [](const ConstSlaveFields& s) { return static_cast<uint32_t>(s.channel.contents.size()); }},
    {eBISS_FRAME_RESERVED4, false, false, 0, nullptr, nullptr},
    {eBISS_FRAME_SLAVE_NUMBER, false, true, 0, nullptr,
     [](const ConstSlaveFields& s) { return s.channel.slaveNumber; }},
    {eBISS_FRAME_OPTION6, true, true, anyWord, storeOnly, [](const ConstSlaveFields&) { return uint32_t{1}; }},
    {eBISS_FRAME_CRC_START, true, true, anyWord,
     [](const SlaveFields& s, uint32_t v) { s.channel.crcStartValue = static_cast<uint16_t>(v); },
     [](const ConstSlaveFields& s) { return uint32_t{s.channel.crcStartValue}; }},
    {eBISS_FRAME_GRAY, true, true, 1,
     [](const SlaveFields& s, uint32_t v) { s.channel.grayEncoding = v != 0; },
     [](const ConstSlaveFields& s) { return uint32_t{s.channel.grayEncoding}; }},
    {eBISS_FRAME_GRAY_UPPER_BIT, true, true, anyWord,
     [](const SlaveFields& s, uint32_t v) { s.grayUpperBit = v; },
     [](const ConstSlaveFields& s) { return s.grayUpperBit; }},
    {eBISS_FRAME_GRAY_LOWER_BIT, true, true, anyWord,
     [](const SlaveFields& s, uint32_t v) { s.grayLowerBit = v; },
     [](const ConstSlaveFields& s) { return s.grayLowerBit; }},
    {eBISS_FRAME_OPTION11, true, true, anyWord, storeOnly, [](const ConstSlaveFields&) { return uint32_t{0}; }},
}};

// Evaluated at compile time: lookups index the table by type without searching, so a row out of
// place would silently act on another parameter. It also ties each flag to its function pointer.
constexpr bool frameParamTableInTypeOrder() {
    for (size_t i = 0; i < frameParamTable.size(); ++i) {
        const FrameParamRow& row = frameParamTable[i];
        if (row.type != i || row.writable != (row.set != nullptr) || row.readable != (row.get != nullptr)) {
            return false;
        }
    }
    return true;
}
static_assert(frameParamTableInTypeOrder(), "frameParamTable rows out of type order or incomplete");

// The row of a slave and type that exist; qarn::InvalidParameter otherwise.
const FrameParamRow& frameParamRow(uint32_t slave, uint32_t type) {
    if (slave >= BISS_FRAME_SLAVE_COUNT || type >= BISS_FRAME_PARAM_COUNT) {
        throw qarn::InvalidParameter();
    }
    return frameParamTable[type];
}

// The slave's entry of a per-slave list, the list grown with default entries to hold it.
template <typename Entry>
Entry& slaveEntry(std::vector<Entry>& list, uint32_t slave) {
    if (slave >= BISS_FRAME_SLAVE_COUNT) {
        throw qarn::InvalidParameter();
    }
    // Slave 5 on an empty list creates entries 0 to 5. Growth may move the entries, so references
    // obtained earlier must not be used afterwards.
    if (list.size() <= slave) {
        list.resize(slave + 1);
    }
    return list[slave];
}

}  // namespace

// The pointer may merely name a driver that another member owns. Deleting it then would destroy
// that driver twice, so the flag decides.
void MasterOwnership::operator()(biss::Master* master) const {
    if (owned) {
        delete master;
    }
}

BissHandle::EdsConfig::EdsConfig()
    : startBank(configValueOf<qarn::access_t::readWrite>(edsStartBankRow)) {
    startBank.value = edsStartBankRow.initial;
}

BissHandle::BissHandle() : edsConnector(std::make_shared<biss::eds::SimpleEDSconnector>()) {}

// Runs while all members still exist. Leaving the release to member destruction would make it
// depend on their declaration order.
BissHandle::~BissHandle() { SetInterface(0, std::string()); }

ComParamValue& comParamAdaptor(BissHandle& handle, BISS_ComParamEnum id) {
    const BissHandle& constant = handle;
    // Casting const away is valid here because the handle came in as non-const. The lookup rules
    // thus exist once, in the const overload.
    return const_cast<ComParamValue&>(comParamAdaptor(constant, id));
}

const ComParamValue& comParamAdaptor(const BissHandle& handle, BISS_ComParamEnum id) {
    // This parameter lives in edsConfig, so it must be caught before the record is searched.
    if (id == eBISS_EDS_START_BANK) {
        return handle.edsConfig.startBank;
    }
    const ComParamValue* const value = handle.comParams.find(id);
    if (value == nullptr) {
        throw qarn::InvalidParameter();
    }
    return *value;
}

void BissHandle::SetComParam(uint32_t id, uint32_t value) {
    ComParamValue& parameter = comParamAdaptor(*this, static_cast<BISS_ComParamEnum>(id));
    // Translates the standard exceptions of the configuration value into the connection's own
    // types, keeping their text. The lookup stands outside the try, as it already raises the right
    // type.
    try {
        parameter.setValue(value);
    } catch (const std::invalid_argument& refused) {
        throw qarn::InvalidParameter(refused.what());
    } catch (const std::domain_error& refused) {
        throw qarn::InvalidValue(refused.what());
    }
}

void BissHandle::GetComParam(uint32_t id, uint32_t* value) const {
    uint32_t& result = resultWord(value);
    result = comParamAdaptor(*this, static_cast<BISS_ComParamEnum>(id)).get();
}

// Tests run from slave and type, through writability, to range. For type 2 the limit is 1, so a
// value of 2 raises InvalidValue, whereas a read-only type raises InvalidParameter for any value.
void BissHandle::CheckFrameParam(uint32_t slave, uint32_t type, uint32_t value) const {
    const FrameParamRow& row = frameParamRow(slave, type);
    if (!row.writable) {
        throw qarn::InvalidParameter();
    }
    if (value > row.largest) {
        throw qarn::InvalidValue();
    }
}

void BissHandle::SetFrameParam(uint32_t slave, uint32_t type, uint32_t value) {
    CheckFrameParam(slave, type, value);
    const FrameParamRow& row = frameParamTable[type];
    // dataChannelOf may grow the channel list, so even a parameter that leaves the channel
    // untouched creates the slave's channel.
    row.set(SlaveFields{dataChannelOf(slave), totalLength[slave], grayUpperBit[slave], grayLowerBit[slave]}, value);
    frameParams[slave][type] = value;
    // Recounted from the raw words after every set, so clearing a length lowers the count too.
    // Gaps don't matter: lengths on slaves 0 and 2 alone give 2.
    const auto slaves = std::count_if(frameParams.begin(), frameParams.end(),
                                      [](const auto& words) { return words[eBISS_FRAME_TOTAL_LENGTH] != 0; });
    comParams.store(eBISS_SLAVE_COUNT, static_cast<uint32_t>(slaves));
}

void BissHandle::GetFrameParam(uint32_t slave, uint32_t type, uint32_t* value) const {
    uint32_t& result = resultWord(value);
    const FrameParamRow& row = frameParamRow(slave, type);
    if (!row.readable) {
        throw qarn::InvalidParameter();
    }
    // A const read can't grow the list, so a slave without a channel is read from the shared null
    // channel.
    const biss::DataChannel& channel =
        slave < dataChannels.size() ? dataChannels[slave] : biss::DataChannel::nullDataChannel();
    // Reads the effective state, not the raw word: a CRC start value set to 0x12345 comes back as
    // 0x2345, since the channel keeps 16 bits.
    result = row.get(ConstSlaveFields{channel, totalLength[slave], grayUpperBit[slave], grayLowerBit[slave]});
}

biss::SlaveInfo& BissHandle::slaveInfoOf(uint32_t slave) { return slaveEntry(slaveInfos, slave); }

biss::DataChannel& BissHandle::dataChannelOf(uint32_t slave) { return slaveEntry(dataChannels, slave); }

void BissHandle::SetEdsParam(uint32_t id, uint32_t value) {
    edsConnector->setParameter(biss::eds::convertEdsParam(id), value);
}

void BissHandle::GetEdsParam(uint32_t id, uint32_t* value) const {
    uint32_t& result = resultWord(value);
    result = static_cast<uint32_t>(edsConnector->getParameter(biss::eds::convertEdsParam(id)));
}

void BissHandle::SetEdsRegister(uint32_t address, uint32_t value) {
    // Only the low 8 bits are stored, so 0x1FF becomes 0xFF. The access direction goes into the
    // address conversion, separately for writing and reading.
    edsConnector->setRegisterValue(biss::eds::edsAddressOf(address, biss::eds::EdsAccess::writing),
                                   static_cast<uint8_t>(value));
}

void BissHandle::GetEdsRegister(uint32_t address, uint32_t* value) const {
    uint32_t& result = resultWord(value);
    result = edsConnector->getRegisterValue(biss::eds::edsAddressOf(address, biss::eds::EdsAccess::reading));
}

}  // namespace biss_2wq
