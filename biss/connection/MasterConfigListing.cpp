#include "biss/connection/MasterConfigListing.h"

#include <array>
#include <memory>
#include <string>
#include <system_error>

#include "biss/connection/BissHandle.h"
#include "foundation/HexString.h"
#include "foundation/VxException.h"
#include "platform/AtomicFile.h"

namespace biss_2wq {

namespace {

// Four registers per slave, for slaves 1 to 8, from 0xC0 upward.
constexpr uint8_t firstSlaveRegister = 0xC0;
constexpr uint32_t listedSlaves = 8;
constexpr std::array<const char*, 4> slaveRegisterTexts{
    " / Config Sensor Data",
    " / Config Sensor Data CRC",
    " / Config Data Conversion",
    " / Reserved",
};

struct MasterRegisterLine {
    uint8_t address;
    const char* text;
};

constexpr std::array<MasterRegisterLine, 17> masterRegisterLines{{
    {0xE0, "Reserved"},
    {0xE1, "Reserved"},
    {0xE2, "WNR / REGADR"},
    {0xE3, "REGADR"},
    {0xE4, "CHSEL"},
    {0xE5, "Slave ID"},
    {0xE6, "Frequency Division"},
    {0xE7, "Reserved"},
    {0xE8, "Frequency Division AGS"},
    {0xE9, "Reserved"},
    {0xEA, "Reserved"},
    {0xEB, "Reserved"},
    {0xEC, "Reserved"},
    {0xED, "Reserved"},
    {0xEE, "Reserved"},
    {0xEF, "Reserved"},
    {0xF5, "CLKENI (Test Modes)"},
}};

static_assert(listedSlaves * slaveRegisterTexts.size() + masterRegisterLines.size() == masterConfigListingLines);

std::string hexByte(uint32_t value) {
    return qarn::to_hex_string(static_cast<uint8_t>(value), 2, qarn::HexUpperDigits<char>, "0x");
}

void appendLineStart(std::string& listing, uint8_t address, uint32_t value) {
    listing += "Adr.: ";
    listing += hexByte(address);
    listing += "\tValue: ";
    listing += hexByte(value);
    listing += '\t';
}

}  // namespace

std::string masterConfigListing(const std::function<uint32_t(uint8_t address)>& readRegister) {
    std::string listing;
    listing.reserve(masterConfigListingLines * 56);
    for (uint32_t slave = 0; slave < listedSlaves; ++slave) {
        for (uint32_t k = 0; k < slaveRegisterTexts.size(); ++k) {
            const auto address = static_cast<uint8_t>(firstSlaveRegister + slave * slaveRegisterTexts.size() + k);
            appendLineStart(listing, address, readRegister(address));
            listing += "SL";
            listing += std::to_string(slave + 1);
            listing += slaveRegisterTexts[k];
            listing += "\r\n";
        }
    }
    for (const MasterRegisterLine& line : masterRegisterLines) {
        appendLineStart(listing, line.address, readRegister(line.address));
        listing += line.text;
        listing += "\r\n";
    }
    return listing;
}

void BissHandle::SaveMasterConfig(const std::string& file) {
    const std::string listing = masterConfigListing([this](uint8_t address) {
        uint32_t value = 0;
        ReadMasterRegister(address, &value);
        return value;
    });
    std::unique_ptr<platform::AtomicFile> out;
    try {
        out = std::make_unique<platform::AtomicFile>(file);
    } catch (const std::system_error&) {
        throw qarn::InvalidFile("Can't open file: " + file);
    }
    // The old file stays whole when the new one cannot be written.
    try {
        out->write(listing);
        out->commit();
    } catch (const std::system_error&) {
        throw qarn::InvalidFile("Can't write file: " + file);
    }
}

}  // namespace biss_2wq
