// Finding the slaves on the line and configuring their data channels from their EDS or from a
// slave profile file. No rollback: a failure leaves what was configured before it.

#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "biss/Master.h"
#include "biss/connection/BissHandle.h"
#include "biss/eds/EdsDataBase.h"
#include "biss/eds/SimpleEDSconnector.h"
#include "files/SlaveProfile.h"
#include "foundation/CommunicationInterfaceException.h"
#include "foundation/VxException.h"

namespace biss_2wq {

namespace {

using biss::eds::DataBase;

constexpr uint32_t probedSlaves = 3;
constexpr uint32_t probeLength = 64;
// Two bytes are read from here, high byte first, and joined into the number that the profile file
// lookup uses.
constexpr uint8_t profileIdRegister = 0x42;
constexpr uint32_t identificationProtocol = 0;
constexpr const char* edsLabel = "EDS detected";

// 2^length for lengths 1 to 31, else 0.
uint32_t valueCountOf(uint64_t length) {
    // A 32-bit value shifted by 32 or more is undefined, and 1 shifted by 0 would count one value
    // for an absent field, so both ends are cut off: 13 gives 8192, while 0 and 32 give 0.
    return length >= 1 && length <= 31 ? uint32_t{1} << length : 0;
}

biss::DataChannelContent content(std::string label, uint32_t bitLength, uint32_t valueCount, uint32_t extraValue) {
    biss::DataChannelContent c;
    c.label = std::move(label);
    c.bitLength = bitLength;
    c.valueCount = valueCount;
    c.extraValue = extraValue;
    return c;
}

// The four contents an EDS gives its slave, from the image's BP part.
std::vector<biss::DataChannelContent> edsContents(const biss::eds::SimpleEDSconnector& eds) {
    // Single-turn length is the sum of two EDS fields: CO_LEN 12 and FI_LEN 7 give a 19-bit "ST"
    // with 524288 values. An encoder without multi-turn bits still gets its "MT" entry, with
    // length and value count 0.
    const uint64_t multiTurn = eds.getParameter(DataBase::BP13::MT_LEN);
    const uint64_t singleTurn =
        eds.getParameter(DataBase::BP13::CO_LEN) + eds.getParameter(DataBase::BP13::FI_LEN);
    return {content("MT", static_cast<uint32_t>(multiTurn), valueCountOf(multiTurn), 0),
            content("ST", static_cast<uint32_t>(singleTurn), valueCountOf(singleTurn), 0), content("nE", 1, 0, 0),
            content("nW", 1, 0, 0)};
}

std::string joinedLabels(const std::vector<std::string>& labels) {
    std::string joined;
    for (const std::string& label : labels) {
        // A blank goes in only once there is text before it, so {"A", "B"} becomes "A B" and an
        // empty list an empty string.
        if (!joined.empty()) {
            joined += ' ';
        }
        joined += label;
    }
    return joined;
}

// unique_ptr calls its deleter for non-null pointers only, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using ProfileFile = std::unique_ptr<FILE, FileCloser>;

// Open and readable; a folder opens but fails its first read.
ProfileFile openProfileFile(const std::string& path) {
    ProfileFile file(std::fopen(path.c_str(), "rb"));
    if (file) {
        // Reading one byte brings out the error of a folder. End of file sets no error flag, so an
        // empty file passes here and is left to the profile parser. The rewind puts the byte back
        // in reach and clears the end-of-file mark.
        std::fgetc(file.get());
        if (!std::ferror(file.get())) {
            std::rewind(file.get());
            return file;
        }
    }
    throw qarn::FileNotFound("File: \"" + path + "\" not found.");
}

}  // namespace

// Works in two stages: a probe counts the slaves that answer, then either the EDS of each or the
// profile file describes their channels. Neither branch hands the new channels to the driver,
// which keeps the probe setup until WriteMasterParams is called again.
uint32_t BissHandle::autoDetection(const std::string& profilePath) {
    biss::Master& driver = selectedMaster();

    // Probe: three 64-bit channels without CRC, so that any slave answers with a valid frame.
    driver.setRegisterProtocol(static_cast<biss::RegisterProtocol>(0));
    // totalLength has to be set along with the channel because WriteMasterParams derives the data
    // length from it. With polynomial 0 no CRC bits are taken off and 64 stays 64.
    for (uint32_t n = 0; n < probedSlaves; ++n) {
        dataChannelOf(n).setDataLength(probeLength).setCrcPolynomial(0);
        totalLength[n] = probeLength;
    }
    for (size_t n = dataChannels.size(); n < totalLength.size(); ++n) {
        totalLength[n] = 0;
    }
    WriteMasterParams();
    // WriteMasterParams has just set the rate of eBISS_FREQ_AGS. The register rate replaces it,
    // and the physical channel is initialised again before communication starts.
    driver.setFrameRate(frameRateOfIndex(comParams.get(eBISS_FREQ_AGS_REG)));
    driver.initPhysicalDataChannel();
    InitBissComm();

    std::vector<uint16_t> profileIds;
    // Slaves are counted from 0 up to the first that fails to answer, so a silent slave 1 also
    // hides slave 2. The driver is called directly, not through ReadSlaveRegister, because the
    // catch needs the untranslated exception; other exceptions leave the function.
    for (uint32_t n = 0; n < BISS_FRAME_SLAVE_COUNT; ++n) {
        std::vector<unsigned char> bytes;
        try {
            bytes = driver.readSlaveRegisters(static_cast<unsigned char>(n), profileIdRegister, 2);
        } catch (const biss::exception::CommunicationFailed&) {
            break;
        }
        if (bytes.size() != 2) {
            break;
        }
        profileIds.push_back(static_cast<uint16_t>(bytes[0] * 256 + bytes[1]));
    }
    const auto count = static_cast<uint32_t>(profileIds.size());
    // Nobody answered: the probe channels are taken out of the handle and the driver before the
    // timeout is reported.
    if (count == 0) {
        dataChannels.clear();
        totalLength.fill(0);
        WriteMasterParams();
        throw qarn::Timeout();
    }

    slaveInfos.resize(count);
    dataChannels.clear();
    totalLength.fill(0);

    if (profilePath.empty()) {
        // Counting down with the test before the decrement visits count - 1 to 0 without wrapping.
        // The first pass sizes the list for all slaves, and channel n belongs to slave n.
        for (uint32_t n = count; n-- > 0;) {
            if (dataChannels.size() <= n) {
                dataChannels.resize(n + 1);
            }
            // Each call overwrites the connector's image, so everything needed from it is taken in
            // the same pass. After the loop the image is that of slave 0.
            ReadEdsFromSlave(n);
            const auto dataLength = static_cast<uint32_t>(edsConnector->getParameter(DataBase::COMMON::DLEN1));
            const auto edsPolynomial = static_cast<uint32_t>(edsConnector->getParameter(DataBase::COMMON::CPOLY1));
            biss::DataChannel& channel = dataChannels[n];
            // The EDS leaves out the polynomial's lowest term; the CRC is read inverted.
            channel.setCrcPolynomial(edsPolynomial == 0 ? 0 : 2 * edsPolynomial + 1);
            // The width follows from the polynomial, so it is read after that is set. Six bits
            // give a post XOR of 0x3F, which inverts the whole CRC.
            const unsigned int width = channel.crcWidth();
            channel.setDataLength(dataLength)
                .setCrcPostXor(static_cast<uint16_t>((uint32_t{1} << width) - 1))
                .setCrcStartValue(0);
            channel.slaveNumber = static_cast<uint8_t>(n);
            channel.contents = edsContents(*edsConnector);
            // Frame length includes the CRC, which WriteMasterParams subtracts again: 26 data bits
            // and 6 CRC bits are stored as 32.
            totalLength[n] = dataLength + width;
            slaveInfos[n].slaveLabel = edsLabel;
            slaveInfos[n].thirdLabel = edsLabel;
        }
        comParams.store(eBISS_SLAVE_COUNT, count);
        return count;
    }

    const ProfileFile file = openProfileFile(profilePath);
    std::vector<biss::SlaveProfile> profiles(count);
    try {
        // All profiles are collected before one is applied. If the lookup by profile ID raises the
        // format exception, even for one slave, the lookup by manufacturer and device ID is tried
        // for all of them.
        try {
            for (uint32_t k = 0; k < count; ++k) {
                profiles[k] = biss::SlaveProfile::loadFromFileByProfileId(file.get(), profileIds[k]);
            }
        } catch (const biss::BissProfileXmlFileFormatException&) {
            for (uint32_t k = 0; k < count; ++k) {
                const uint16_t manufacturer = readSlaveManufacturerId(identificationProtocol, k);
                const uint64_t device = readSlaveDeviceId(identificationProtocol, k);
                // The previous lookup has moved the read position. A slave whose manufacturer is
                // not found keeps the entry it already has in profiles.
                std::rewind(file.get());
                try {
                    profiles[k] = biss::SlaveProfile::loadFromFileByDeviceId(file.get(), manufacturer, device);
                } catch (const biss::BissProfileManufacturerIdNotFound&) {
                }
            }
        }
    } catch (const qarn::UsbError&) {
        // Passed on as it is, or the handler below would report a USB failure as an invalid file.
        throw;
    } catch (const std::exception&) {
        throw qarn::InvalidFile("Invalid XML file: \"" + profilePath + "\"");
    }

    uint32_t applied = 0;
    // Channels are packed from the last slave down, leaving out those with data length 0. With
    // slaves 0 to 2 and no profile for slave 1, entry 0 is slave 2 and entry 1 is slave 0;
    // slaveNumber keeps the real number.
    for (uint32_t k = count; k-- > 0;) {
        const biss::SlaveProfile& profile = profiles[k];
        if (profile.dataLength == 0) {
            continue;
        }
        biss::SlaveInfo& info = slaveInfos[applied];
        info.slaveLabel = joinedLabels(profile.labels);
        info.manufacturerLabel = profile.manufacturerLabel;
        biss::DataChannel& channel = dataChannels.emplace_back();
        channel.setDataLength(profile.dataLength)
            .setCrcPolynomial(profile.crcPolynomial)
            .setCrcPostXor(profile.crcPostXor)
            .setCrcStartValue(profile.crcStartValue);
        channel.slaveNumber = static_cast<uint8_t>(k);
        for (const auto& [key, described] : profile.contents) {
            if (described.bitLength != 0) {
                channel.contents.push_back(content(described.label, described.bitLength, 0, described.extraValue));
            }
        }
        totalLength[applied] = profile.dataLength + channel.crcWidth();
        ++applied;
    }
    // Skipped slaves leave the list short; default channels with total length 0 fill it up to the
    // slave count stored below.
    if (dataChannels.size() < count) {
        dataChannels.resize(count);
    }
    comParams.store(eBISS_SLAVE_COUNT, count);
    return count;
}

}  // namespace biss_2wq
