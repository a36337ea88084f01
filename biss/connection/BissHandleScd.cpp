// Single-cycle data reading of a connection, with the register access carried along.

#include <cstdint>
#include <vector>

#include "biss/Master.h"
#include "biss/connection/BissHandle.h"
#include "biss/connection/ErrorTranslation.h"
#include "biss/connection/ResultWord.h"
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

// Gray code to binary: each bit the exclusive-or of itself and every bit above it.
constexpr uint64_t binaryOfGray(uint64_t gray) {
    for (unsigned int shift = 1; shift < 64; shift <<= 1) {
        gray ^= gray >> shift;
    }
    return gray;
}

constexpr uint64_t lowBits(unsigned int count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// Bits lower..upper of value converted from Gray code, for lower < upper. Bits above 63 are not
// in the value, so a range reaching past them ends at bit 63.
constexpr uint64_t withGrayRangeConverted(uint64_t value, uint32_t lower, uint32_t upper) {
    if (lower >= upper || lower > 63) {
        return value;
    }
    const unsigned int width = (upper > 63 ? 63u : upper) - lower + 1;
    const uint64_t mask = lowBits(width);
    const uint64_t gray = (value >> lower) & mask;
    return (value & ~(mask << lower)) | (binaryOfGray(gray) << lower);
}

static_assert(withGrayRangeConverted(0x6, 0, 3) == 0x4);
static_assert(withGrayRangeConverted(0x6, 3, 3) == 0x6);
static_assert(withGrayRangeConverted(0x8000000000000000u, 0, 63) == ~uint64_t{0});

}  // namespace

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
            const uint64_t value = withGrayRangeConverted(channel.data.get<uint64_t>(0), grayLowerBit.at(n),
                                                          grayUpperBit.at(n));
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

}  // namespace biss_2wq
