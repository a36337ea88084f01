// Single-cycle data reading of a connection, with the register access carried along; frame
// series, the readers of the frame store and the contents of the slaves' data.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "biss/Master.h"
#include "biss/connection/BissHandle.h"
#include "biss/connection/ErrorTranslation.h"
#include "biss/connection/ResultWord.h"
#include "biss/connection/ScdValue.h"
#include "foundation/CommunicationInterfaceException.h"
#include "foundation/VxException.h"

namespace biss_2wq {

namespace {

using qarn::ErrorKind;

template <typename Body>
void translateScd(Body&& body) {
    translateErrors<Rethrow<biss::exception::FrameRateFail, ErrorKind::AgsFailed>,
                    Rethrow<biss::exception::CommunicationFailed, ErrorKind::Timeout>,
                    Rethrow<usb::exception::CommunicationFailed, ErrorKind::UsbError>,
                    Rethrow<communication_interface::Exception, ErrorKind::CommFailed>>(body);
}

// The status every stored frame reports.
constexpr uint32_t storedFrameStatus = 251;

inline constexpr char invalidCrc[] = "Invalid CRC";
inline constexpr char moreThanStored[] = "sample count > count of current available samples";
inline constexpr char moreThanStoredForContent[] = "sampleCount > count of current available samples";
inline constexpr char storeEmpty[] = "No single cycle data read - internal buffer empty";
inline constexpr char indexPastStore[] = "sampleIdx >= current avalible sample count";
inline constexpr char invalidChannel[] = "Invalid data channel id";
inline constexpr char invalidContent[] = "Invalid content index";
constexpr uint32_t largestContentIndex = 65535;

}  // namespace

uint64_t BissHandle::slaveValueIn(const biss::SingleCycleDataFrame& frame, uint32_t slave) const {
    return valueOf(frame.dataChannels.at(slave), grayLowerBit.at(slave), grayUpperBit.at(slave));
}

void BissHandle::ReadSCD(std::vector<uint32_t>& highWords, std::vector<uint32_t>& lowWords, uint32_t* crcStatus,
                         uint32_t withRegisterAccess, bool& accessDone) {
    uint32_t& status = resultWord(crcStatus);
    if (interfaceType == 0 || !master) {
        throw qarn::InvalidInterface();
    }
    if (withRegisterAccess > 1) {
        throw qarn::InvalidParameter();
    }
    status = 0;
    biss::SingleCycleDataFrame frame;
    translateScd([&] {
        if (withRegisterAccess == 1) {
            registerAccessDone = false;
            const auto slave = static_cast<unsigned char>(comParams.get(eBISS_SCD_REG_SLAVE));
            const auto address = static_cast<unsigned char>(comParams.get(eBISS_SCD_REG_ADR));
            if (comParams.get(eBISS_SCD_REG_WRITE) != 0) {
                master->startAsynchronousWriteSlaveRegisters(
                    slave, address, {static_cast<unsigned char>(comParams.get(eBISS_SCD_REG_DATA))},
                    [this](unsigned int) { registerAccessDone = true; });
            } else {
                master->startAsynchronousReadSlaveRegisters(slave, address, 1,
                                                            [this](std::vector<unsigned char> bytes) {
                                                                registerAccessDone = true;
                                                                if (!bytes.empty()) {
                                                                    SetComParam(eBISS_SCD_REG_DATA, bytes.front());
                                                                }
                                                            });
            }
        }
        frame = master->readSingleCycleDataFrame();
    });
    accessDone = registerAccessDone;
    registerAccessDone = false;
    bool allCrcsOk = true;
    if (!frame.dataChannels.empty()) {
        for (uint32_t n = 0; n < comParams.get(eBISS_SLAVE_COUNT); ++n) {
            const biss::SingleCycleDataFrame::DataChannel& channel = frame.dataChannels.at(n);
            const uint64_t value = valueOf(channel, grayLowerBit.at(n), grayUpperBit.at(n));
            highWords.push_back(static_cast<uint32_t>(value >> 32));
            lowWords.push_back(static_cast<uint32_t>(value));
            if (channel.crcOk) {
                status = uint32_t{1} << n;
            } else {
                allCrcsOk = false;
            }
        }
    }
    scdFrameStore.clear();
    scdFrameStore.push_back(std::move(frame));
    if (!allCrcsOk) {
        throw qarn::CommFailed();
    }
}


void BissHandle::ReadSCDFrames(uint32_t count, std::vector<uint64_t>& values, std::vector<uint32_t>& counters,
                               std::vector<uint32_t>& statuses) {
    biss::Master& driver = selectedMaster();
    if (count == 0 || comParams.get(eBISS_SLAVE_COUNT) == 0) {
        throw qarn::InvalidParameter();
    }
    driver.setFrameRate(agsFrameRate());
    driver.initPhysicalDataChannel();
    scdFrameStore.clear();
    std::vector<biss::SingleCycleDataFrame> burst;
    translateScd([&] { burst = driver.readSingleCycleDataFrames(count); });
    scdFrameStore = std::move(burst);
    if (scdFrameStore.size() > count) {
        scdFrameStore.resize(count);
    }
    values.reserve(values.size() + scdFrameStore.size());
    counters.reserve(counters.size() + scdFrameStore.size());
    statuses.reserve(statuses.size() + scdFrameStore.size());
    for (const biss::SingleCycleDataFrame& frame : scdFrameStore) {
        values.push_back(slaveValueIn(frame, 0));
        counters.push_back(frame.extraWord);
        statuses.push_back(storedFrameStatus);
        for (const biss::SingleCycleDataFrame::DataChannel& channel : frame.dataChannels) {
            if (!channel.crcOk) {
                throw qarn::CommFailed(invalidCrc);
            }
        }
    }
    if (scdFrameStore.size() < count) {
        throw std::out_of_range("burst of " + std::to_string(scdFrameStore.size()) + " frames for " +
                                std::to_string(count));
    }
    // The adapter numbers its frames; a wider span than the burst means frames were lost.
    if (scdFrameStore[count - 1].extraWord - scdFrameStore[0].extraWord >= count) {
        throw qarn::UsbDataLoss();
    }
}

void BissHandle::GetSCDFrame(uint32_t sampleIndex, std::vector<uint64_t>& values, uint32_t* counter,
                             uint32_t* status) const {
    if (sampleIndex >= scdFrameStore.size()) {
        throw qarn::InvalidParameter();
    }
    const biss::SingleCycleDataFrame& frame = scdFrameStore[sampleIndex];
    for (uint32_t slave = 0; slave < comParams.get(eBISS_SLAVE_COUNT); ++slave) {
        values.push_back(slaveValueIn(frame, slave));
    }
    if (counter != nullptr) {
        *counter = frame.extraWord;
    }
    if (status != nullptr) {
        *status = storedFrameStatus;
    }
}

void BissHandle::GetSCDFrameEx(uint32_t count, uint32_t slave, std::vector<uint64_t>& values,
                               std::vector<uint32_t>& counters, std::vector<uint32_t>& statuses) const {
    if (count == 0) {
        throw qarn::InvalidParameter();
    }
    if (count > scdFrameStore.size()) {
        throw qarn::InvalidParameter(moreThanStored);
    }
    if (slave > BISS_FRAME_SLAVE_COUNT || slave >= comParams.get(eBISS_SLAVE_COUNT)) {
        return;
    }
    for (uint32_t s = 0; s < count; ++s) {
        values.push_back(slaveValueIn(scdFrameStore[s], slave));
        counters.push_back(scdFrameStore[s].extraWord);
        statuses.push_back(storedFrameStatus);
    }
}

std::vector<uint64_t> BissHandle::getScdDataChannelContentsData(uint32_t slave, uint32_t sampleIndex) const {
    if (scdFrameStore.empty()) {
        throw qarn::InvalidParameter(storeEmpty);
    }
    if (sampleIndex >= scdFrameStore.size()) {
        throw qarn::InvalidParameter(indexPastStore);
    }
    const biss::SingleCycleDataFrame& frame = scdFrameStore[sampleIndex];
    if (slave >= frame.dataChannels.size()) {
        return {};
    }
    const biss::DataChannel& channel = dataChannels.at(slave);
    std::vector<uint64_t> contents(channel.contents.size(), 0);
    const uint64_t value = slaveValueIn(frame, slave);
    uint32_t remaining = channel.dataLength;
    for (size_t i = 0; i < channel.contents.size(); ++i) {
        const uint32_t bits = channel.contents[i].bitLength;
        if (bits == 0) {
            continue;
        }
        if (remaining < bits) {
            break;
        }
        remaining -= bits;
        contents[i] = shiftedDown(value, remaining) & lowBits(bits);
    }
    return contents;
}

std::vector<uint64_t> BissHandle::getDataChannelContentData(uint32_t slave, uint32_t contentIndex,
                                                            uint32_t sampleCount) const {
    if (sampleCount > scdFrameStore.size()) {
        throw qarn::InvalidParameter(moreThanStoredForContent);
    }
    if (scdFrameStore.empty() || slave >= scdFrameStore[0].dataChannels.size() || sampleCount == 0) {
        return {};
    }
    const biss::DataChannel& channel = dataChannels.at(slave);
    if (contentIndex >= channel.contents.size()) {
        return {};
    }
    // Lengths of 32 bits summed in 64: the sum cannot wrap.
    uint64_t shift = 0;
    for (size_t i = contentIndex + size_t{1}; i < channel.contents.size(); ++i) {
        shift += channel.contents[i].bitLength;
    }
    const uint64_t mask = lowBits(channel.contents[contentIndex].bitLength);
    std::vector<uint64_t> values;
    values.reserve(sampleCount);
    for (uint32_t s = 0; s < sampleCount; ++s) {
        values.push_back(shiftedDown(slaveValueIn(scdFrameStore[s], slave), shift) & mask);
    }
    return values;
}

biss::DataChannelContent& BissHandle::contentOf(uint32_t channel, uint32_t contentIndex) {
    if (channel >= BISS_FRAME_SLAVE_COUNT) {
        throw qarn::InvalidParameter(invalidChannel);
    }
    if (contentIndex > largestContentIndex) {
        throw qarn::InvalidParameter(invalidContent);
    }
    std::vector<biss::DataChannelContent>& contents = dataChannelOf(channel).contents;
    if (contents.size() <= contentIndex) {
        contents.resize(size_t{contentIndex} + 1);
    }
    return contents[contentIndex];
}

}  // namespace biss_2wq
