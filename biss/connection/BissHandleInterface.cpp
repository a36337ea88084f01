// Interface selection, master setup, master registers and the KQ3U extras of a connection.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <stdexcept>

#include "biss/Master.h"
#include "biss/connection/BissHandle.h"
#include "biss/connection/DriverStack.h"
#include "biss/connection/ErrorTranslation.h"
#include "biss/connection/ResultWord.h"
#include "biss/master/FtdiMpsseKq3RegisterCommunication.h"
#include "biss/master/Kq3.h"
#include "biss/master/kq4/Kq4.h"
#include "biss/master/kq4/Kq4uUsbController.h"
#include "foundation/CommunicationInterfaceException.h"
#include "foundation/DynamicLibraryException.h"
#include "foundation/VxException.h"
#include "usb/FtdiMPSSE.h"
#include "usb/FtdiMPSSEPin.h"
#include "usb/FtdiMPSSESpiMode.h"

namespace biss_2wq {

namespace {

using qarn::ErrorKind;
using communication_interface::Exception;

struct InterfaceRow {
    uint32_t type;
    uint32_t maxSlaveCount;     // communication parameter 13
    uint32_t maxRegisterCount;  // communication parameter 14
};

// The interface types a connection may select; 0 sets no parameter.
constexpr std::array<InterfaceRow, 4> interfaceTable{{
    {0, 0, 0},
    {4, 3, 8},
    {5, 8, 64},
    {6, 8, 64},
}};

// Type 0 has a row and is a valid request to select nothing; an unlisted type such as 3 gives
// null. The pointer leads into the constant table and stays valid.
const InterfaceRow* interfaceRow(uint32_t type) {
    const auto row = std::find_if(interfaceTable.begin(), interfaceTable.end(),
                                  [type](const InterfaceRow& r) { return r.type == type; });
    return row != interfaceTable.end() ? &*row : nullptr;
}

// Named arrays rather than plain literals, since RethrowInvalidValue takes its text as a template
// argument and a string literal cannot be one.
inline constexpr char protocolNotSupported[] = "Protocol not supported";
inline constexpr char unsupportedLength[] = "Unsupported data channel length";
inline constexpr char unsupportedCount[] = "Unsupported number of data channels";
inline constexpr char invalidResponse[] = "Invalid Responsee.";
inline constexpr char crcLongerThanFrame[] = "< configured CRC length";

template <typename Caught>
using RethrowNotFound = Rethrow<Caught, ErrorKind::InterfaceNotFound, CaughtText>;

// A runtime error of the KQ4 stack (an unsupported libusb) is an interface not found as well:
// reported with code 0 the caller would take the failed selection for a success.
template <typename Body>
void translateKq4uSelection(Body&& body) {
    translateErrors<RethrowNotFound<usb::exception::DeviceNotFound>, RethrowNotFound<usb::exception::NoDeviceAccess>,
                    RethrowNotFound<dynamic_library::LibraryFileNotFoundException>,
                    RethrowNotFound<std::runtime_error>>(body);
}

// Tells a missing library from an adapter that does not open, a difference translateKq4uSelection
// does not make.
template <typename Body>
void translateKq3uSelection(Body&& body) {
    translateErrors<Rethrow<dynamic_library::LibraryFileNotFoundException, ErrorKind::InterfaceDriverNotFound>,
                    Rethrow<usb::exception::OpenFail, ErrorKind::InterfaceNotFound>>(body);
}

template <typename Caught, const char* Text>
using RethrowInvalidValue = Rethrow<Caught, ErrorKind::InvalidValue, FixedText<Text>>;

// Settings the driver refuses come out as InvalidValue with a fixed text naming the setting; a
// general communication exception comes out as UsbError.
template <typename Body>
void translateMasterSetup(Body&& body) {
    translateErrors<RethrowInvalidValue<biss::exception::ProtocolNotSupported, protocolNotSupported>,
                    RethrowInvalidValue<biss::exception::UnsupportedDataChannelLength, unsupportedLength>,
                    RethrowInvalidValue<biss::exception::UnsupportedCountOfDataChannels, unsupportedCount>,
                    Rethrow<Exception, ErrorKind::UsbError>>(body);
}

template <typename Body>
void translateStart(Body&& body) {
    translateErrors<Rethrow<biss::exception::Timeout, ErrorKind::Timeout>,
                    Rethrow<usb::exception::CommunicationFailed, ErrorKind::UsbError>,
                    Rethrow<Exception, ErrorKind::CommFailed>>(body);
}

template <typename Body>
decltype(auto) translateMasterRegister(Body&& body) {
    return translateErrors<Rethrow<biss::exception::CommunicationFailed, ErrorKind::MasterCommFailed>,
                           Rethrow<Exception, ErrorKind::UsbError>>(body);
}

// The data length of a channel whose frame part, CRC included, is totalLength bits long.
uint32_t dataLengthOf(const biss::DataChannel& channel, uint32_t totalLength) {
    // Polynomials 0 and 1 count as no CRC. A 32-bit frame part with a 6-bit CRC leaves 26 data
    // bits.
    const uint32_t crcWidth = channel.crcPolynomial > 1 ? channel.crcWidth() : 0;
    if (totalLength == 0) {
        return 0;
    }
    // Without this check the unsigned subtraction would wrap: 4 bits with a 6-bit CRC would become
    // a length of about four billion. Length 0 marks an unused channel and has already returned.
    if (totalLength < crcWidth) {
        throw qarn::InvalidValue(crcLongerThanFrame);
    }
    return totalLength - crcWidth;
}

// The pins of the KQ3U adapter the connection offers to its user.
constexpr int userPinCount = 12;

bool bitOf(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

// 12 MHz / (2 (d + 1)) without a sum that wraps: a divisor too large for the SPI clock gives
// a clock it refuses, never a division by zero.
double spiClockOfDivisor(uint64_t clockDivisor) {
    // Divisor 0 gives 6 MHz and 5 gives 1 MHz. The conversion to double comes before the addition,
    // because the largest 64-bit divisor plus 1 would be 0 as an integer.
    return 6000000.0 / (static_cast<double>(clockDivisor) + 1.0);
}

}  // namespace

// Serves both to drop the old interface before a new selection and to clear up after a failed one.
// With the type back at 0, selectedMaster refuses further use; the communication parameters keep
// their last values.
void BissHandle::releaseInterface() noexcept {
    // Drivers before the links and adapters they use.
    master.reset();
    kq4Controller.reset();
    // For a KQ3U the master pointer did not own its driver, so the driver itself goes here with
    // its register link and adapter.
    releaseKq3uStack({ftdiMpsse, kq3RegisterLink, kq3Master});
    interfaceInfo.clear();
    driverVersion.clear();
    interfaceType = 0;
}

void BissHandle::buildKq3uInterface() {
    translateKq3uSelection([this] { buildKq3uStack({ftdiMpsse, kq3RegisterLink, kq3Master}); });
    // kq3Master remains the owner; a second owner would delete the driver twice.
    master = MasterPointer(kq3Master.get(), MasterOwnership{false});
    driverVersion = ftdiMpsse->getCurrentDriverVersionString();
}

void BissHandle::buildKq4uInterface(uint16_t productId, const std::string& deviceText) {
    // The local pointer owns the driver until the last statement. If reading the serial or the
    // driver version throws, the driver is destroyed here, before the caller releases the
    // controller it uses.
    std::unique_ptr<biss::master::Kq4> driver;
    translateKq4uSelection(
        [&] { buildKq4uStack({kq4Controller, driver}, usbVendorIdSetting, productId, deviceText); });
    interfaceInfo = kq4Controller->getSerial();
    driverVersion = biss::master::controller::Kq4uUsbController::getDriverVersionInfo();
    // Ownership passes to master here, unlike on the KQ3U path.
    master = MasterPointer(driver.release(), MasterOwnership{true});
}

// One static object for all connections, returned by reference so that it can be set from outside.
// While it holds a callable, SetInterface takes its driver from there instead of building one for
// an adapter.
BissHandle::MasterStandIn& BissHandle::masterStandIn() {
    static MasterStandIn standIn;
    return standIn;
}

// An unknown type is refused before anything is released, so the current interface survives it. A
// known type gives up the current interface first; if building the new one fails, none is
// selected.
void BissHandle::SetInterface(uint32_t type, const std::string& deviceText) {
    const InterfaceRow* const row = interfaceRow(type);
    if (row == nullptr) {
        throw qarn::InvalidInterface();
    }
    releaseInterface();
    if (type == 0) {
        return;
    }
    try {
        if (masterStandIn()) {
            master = MasterPointer(masterStandIn()(type).release(), MasterOwnership{true});
        } else if (type == 4) {
            buildKq3uInterface();
        } else {
            // Types 5 and 6 share the KQ4U stack and differ in the USB product ID they look for.
            buildKq4uInterface(type == 5 ? usbProductIdSetting5 : usbProductIdSetting6, deviceText);
        }
    } catch (...) {
        // The build functions fill the members one after another, so a failure can leave some of
        // them set.
        releaseInterface();
        throw;
    }
    // Reached only with a complete driver. Type 4 stores 8 registers and 3 slaves, types 5 and 6
    // store 64 and 8.
    comParams.store(eBISS_MAX_REGCNT, row->maxRegisterCount);
    comParams.store(eBISS_MAX_SLAVECNT, row->maxSlaveCount);
    // Set last, because a nonzero type is what tells the other methods that an interface is
    // selected.
    interfaceType = static_cast<uint8_t>(type);
}

void BissHandle::GetInterface(uint32_t* type) const { resultWord(type) = interfaceType; }

void BissHandle::GetInterfaceInfo(uint32_t index, std::string* text) const {
    std::string& result = resultWord(text);
    // Index 0 is the adapter's serial, which only the KQ4U path fills in, and index 1 the driver
    // version.
    if (index > 1) {
        throw qarn::InvalidParameter();
    }
    result = index == 0 ? interfaceInfo : driverVersion;
}

void BissHandle::StoreMasterIdentification(uint32_t version, uint32_t revision) {
    comParams.store(eBISS_MASTER_VERSION, version);
    comParams.store(eBISS_MASTER_REVISION, revision);
}

// The common entry check of the methods that talk to the master. The reference is valid until the
// next SetInterface, which destroys or replaces the driver.
biss::Master& BissHandle::selectedMaster() const {
    if (interfaceType == 0 || !master) {
        throw qarn::InvalidInterface();
    }
    return *master;
}

double BissHandle::frameRateOfIndex(uint32_t index) const {
    // The same index can stand for different rates on the two masters, so the table is chosen by
    // the selected type.
    const chip::ParameterValueToValueMap<unsigned char>& frameRates =
        interfaceType == 4 ? biss::master::Kq3::frameRateValue : biss::master::Kq4::frameRateValue;
    return frameRates.calcByParameter(static_cast<unsigned char>(index));
}

// Carries the stored parameters and channels over to the driver; changes to them have no effect on
// it before this call. A failure midway leaves the earlier settings in the driver.
void BissHandle::WriteMasterParams() {
    biss::Master& driver = selectedMaster();
    translateMasterSetup([&] {
        driver.setProtocol(static_cast<biss::Protocol>(comParams.get(eBISS_PROTOCOL)));
        driver.setMasterClock(biss::master::Kq4::masterClockValue.calcByParameter(
            static_cast<unsigned char>(comParams.get(eBISS_FREQ_MASTER))));
        // Gives 2^(n + 1): parameter 0 is divisor 2, and 3 is divisor 16.
        driver.setBissBRegisterCommunicationClockDivisor(
            std::ldexp(1.0, static_cast<int>(comParams.get(eBISS_FREQ_REG)) + 1));
        // Slave register accesses later replace this rate with that of eBISS_FREQ_AGS_REG.
        driver.setFrameRate(frameRateOfIndex(comParams.get(eBISS_FREQ_AGS)));
        // Only 1 selects TTL; other values mean RS-422.
        driver.configurePhysicalInterface(comParams.get(eBISS_PHYS_INTERFACE) == 1 ? biss::PhysicalInterface::ttl
                                                                                   : biss::PhysicalInterface::rs422);
        for (size_t i = 0; i < dataChannels.size(); ++i) {
            // totalLength is the authority here: a data length set directly on a channel is
            // overwritten, and a channel without an entry gets 0.
            dataChannels[i].dataLength =
                dataLengthOf(dataChannels[i], i < totalLength.size() ? totalLength[i] : 0);
        }
        // The driver gets its channels before the initialisation that sets up the line for them.
        driver.getDataChannels() = dataChannels;
        driver.initPhysicalDataChannel();
    });
}

void BissHandle::InitBissComm() {
    biss::Master& driver = selectedMaster();
    translateStart([&driver] { driver.initCommunication(); });
}

void BissHandle::WriteMasterRegister(uint32_t address, uint32_t value) {
    biss::Master& driver = selectedMaster();
    // Checked before the casts to eight bits, which would turn address 256 into 0.
    if (address > 255) {
        throw qarn::InvalidAddress();
    }
    if (value > 255) {
        throw qarn::InvalidValue();
    }
    translateMasterRegister([&] {
        driver.writeMasterRegister(static_cast<unsigned char>(address), static_cast<unsigned char>(value));
    });
}

void BissHandle::ReadMasterRegister(uint32_t address, uint32_t* value) {
    uint32_t& result = resultWord(value);
    biss::Master& driver = selectedMaster();
    if (address > 255) {
        throw qarn::InvalidAddress();
    }
    const auto registers = translateMasterRegister(
        [&] { return driver.readMasterRegister(static_cast<unsigned char>(address), 1); });
    const auto entry = registers.find(static_cast<unsigned char>(address));
    // The driver answers with registers keyed by address; a reply without the requested one counts
    // as a failed communication.
    if (entry == registers.end()) {
        throw qarn::MasterCommFailed(invalidResponse);
    }
    result = entry->second;
}

void BissHandle::SetKq3uPins(uint32_t outputMask, uint32_t levelMask) {
    // Without a KQ3U the call does nothing, whereas SetFtdiFreq throws in that case.
    if (interfaceType != 4 || !ftdiMpsse) {
        return;
    }
    // Bit i belongs to pin i: an output mask of 0x005 makes pins 0 and 2 outputs and the other ten
    // inputs. Bits from 12 up are ignored.
    for (int i = 0; i < userPinCount; ++i) {
        usb::FtdiMPSSEPin pin(*ftdiMpsse, i);
        pin.configAsOutput(bitOf(outputMask, i));
        pin.set_buffered(bitOf(levelMask, i));
    }
    // The levels were only buffered in the loop; the flush sends them to the adapter.
    ftdiMpsse->flushWriteBuffer();
}

void BissHandle::GetKq3uPins(uint32_t* outputMask, uint32_t* levelMask) {
    uint32_t& outputs = resultWord(outputMask);
    uint32_t& levels = resultWord(levelMask);
    if (interfaceType != 4 || !ftdiMpsse) {
        return;
    }
    uint32_t directions = 0;
    for (int i = 0; i < userPinCount; ++i) {
        directions |= uint32_t{usb::FtdiMPSSEPin(*ftdiMpsse, i).isOutput()} << i;
    }
    // Stored before the levels are read, so the directions are already delivered if that read
    // throws.
    outputs = directions;
    // One read precedes the loop, which then only picks out the bit of each pin.
    usb::FtdiMPSSEPin(*ftdiMpsse, 0).read();
    uint32_t read = 0;
    for (int i = 0; i < userPinCount; ++i) {
        read |= uint32_t{usb::FtdiMPSSEPin(*ftdiMpsse, i).get()} << i;
    }
    levels = read;
}

void BissHandle::SetFtdiFreq(uint64_t clockDivisor) {
    if (interfaceType != 4 || !kq3RegisterLink) {
        throw qarn::VxException(std::string("KQ3U not selected"));
    }
    kq3RegisterLink->mpsseSlave().setClockFrequency(spiClockOfDivisor(clockDivisor));
}

}  // namespace biss_2wq
